// The installer's dialog templates, written as tables and registered under
// the program's own module.
#pragma once

#include "rx/dlgtemplate.h"

// Registers every template of the installer once under module.
void RegisterWizardTemplates(HINSTANCE module);
// The table of a template id, or null.
const rx::ui::DialogTemplate* FindWizardTemplate(int id);
// Every template id, ended by 0.
const int* WizardTemplateIds();
// A template problem (duplicate id, control outside the client area), or
// an empty text.
std::u16string CheckWizardTemplate(int id);
