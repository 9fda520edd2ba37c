// A holder of an automation object (the folder-listing object): empty, or one object created
// by its name. Creating and using one is the folder listing's concern.
#pragma once

#include <memory>
#include <string>

namespace tvplat {

struct AutomationObject {
  std::shared_ptr<void> object;

  bool Empty() const { return !object; }
  // ComRelease: lets go of the object; the holder is empty afterwards.
  void Release() { object.reset(); }
};

// Creates the object of that name into holder; false (holder empty) when the platform has no
// such object. The folder-listing object is the platform's own directory listing.
inline bool ComCreateObject(AutomationObject& holder, const std::string& name) {
  holder.Release();
  if (name != "Scripting.FileSystemObject") return false;
  holder.object = std::make_shared<int>(0);
  return true;
}

}  // namespace tvplat
