// Message boxes. All are modal for the program; timer and tray events are still delivered
// while one is open.
#pragma once

#include <string>

namespace tvplat {

constexpr int kBoxOk = 0;     // one OK button
constexpr int kBoxYesNo = 4;  // Yes and No
constexpr int kBoxErrorIcon = 0x10;

constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 5;
constexpr int kAnswerNo = 6;

// The default title "信息：" (GBK bytes).
const std::string& DefaultBoxTitle();

int ShowMessageBox(const std::string& text, int flags);
int ShowMessageBox(const std::string& text, int flags, const std::string& title);

// The internal-fault box, titled "错误", with the fault message.
void ShowInternalFaultBox(const std::string& message);

}  // namespace tvplat
