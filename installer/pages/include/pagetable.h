// The wizard's page table and the program-wide page manager.
#pragma once

#include "pagemang.h"

// The table of 33 entries and the end entry; pages of later steps are null
// until they are built.
PAGEENTRY* WizardPageTable();
PageMang& ThePageMang();
