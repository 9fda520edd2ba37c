// The toolbar over the tab: the weekday buttons, the settings page, hiding the window and
// the contact message.
#pragma once

#include <string>

namespace tvapp {

void BindWeekdayToolbarHandlers();

void OnToolBarButtonClicked(int position);

// The contact message and the tooltip of "联系": the keys ContactText and ContactTip of the
// section [联系] of the configuration file, which an operator may edit; the program's own
// texts where they are missing or empty.
std::string ContactText();
std::string ContactTip();
// Gives "联系" its tooltip.
void ApplyContactTip();

}  // namespace tvapp
