// The toolbar over the tab: the weekday buttons, the settings page, hiding the window and
// the contact message.
#pragma once

#include <string>

namespace tvapp {

void BindWeekdayToolbarHandlers();

void OnToolBarButtonClicked(int position);

// The contact message and the tooltip of "联系": settings an operator can change, with these
// program's own texts when none are set.
std::string ContactText();
std::string ContactTip();

}  // namespace tvapp
