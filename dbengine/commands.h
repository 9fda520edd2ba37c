// The seven commands through which the application reaches the engine. Each stores its
// status in DbLastError of the calling thread.
#pragma once

#include <vector>

#include "dbengine/typed_value.h"

namespace tvdb {

// Arguments: file name, [alias], [read-only], [share], [ignored], [password], [index names...]
bool OpenDatabase(const std::vector<TypedValue>& args);
bool OpenDatabase(const std::string& path);
void CloseDatabase(const TypedValue& name = TypedValue::Absent());
int GetRecordCount();
bool GotoRecord(const TypedValue& number);
bool SkipRecords(const TypedValue& count = TypedValue::Absent());
// A read with no current database or of a missing field is an internal fault.
TypedValue ReadField(const TypedValue& field);
bool WriteField(const TypedValue& field, const TypedValue& value);

}  // namespace tvdb
