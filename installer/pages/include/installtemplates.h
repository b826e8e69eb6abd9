// The dialog templates of the install, finish, update and uninstall pages,
// written as tables and registered under the program's resource module the
// first time one of these pages is built.
#pragma once

#include <string>

#include "rx/dlgtemplate.h"

// Registers the templates under the current resource module (once per module).
void EnsureInstallTemplates();
// The table of a template id of these pages, or null.
const rx::ui::DialogTemplate* FindInstallTemplate(int id);
// Every template id of these pages, ended by 0.
const int* InstallTemplateIds();
// A template problem (duplicate id, control outside the client area), or
// an empty text.
std::u16string CheckInstallTemplate(int id);
