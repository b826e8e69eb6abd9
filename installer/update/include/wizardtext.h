// The clauses the installer's libraries build into the messages the wizard
// shows (a record that cannot be read, a download that does not pass, how
// an update goes on): each is a text of the Lang.ini by its id, so that the
// wizard (Setup, and its continuation at the logon) tells it in its
// language; a program without the wizard's texts gets the English given.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

using WizardFields = std::initializer_list<std::pair<std::u16string_view, std::u16string_view>>;

// The text of Lang.ini id `id` with its %NAME% fields filled, as UTF-16;
// `english` when the program has no texts of its own.
using WizardTextLookup = std::u16string (*)(int id, const char16_t* english, WizardFields fields);

// The program's lookup (the wizard's application sets it); null: English.
void SetWizardTextLookup(WizardTextLookup lookup);

// A clause in the program's language, as UTF-8.
std::string WizardText(int id, const char16_t* english, WizardFields fields = {});

// A system error (errno) in the program's language: a full disk, a denied
// access and a missing file in words, another by its number; the English
// text is the system's own.
std::string WizardSystemCause(int error);
