// A holder of an automation object (the folder-listing object): empty, or one object created
// by its name. Creating and using one is the folder listing's concern.
#pragma once

#include <memory>

namespace tvplat {

struct AutomationObject {
  std::shared_ptr<void> object;

  bool Empty() const { return !object; }
  // ComRelease: lets go of the object; the holder is empty afterwards.
  void Release() { object.reset(); }
};

}  // namespace tvplat
