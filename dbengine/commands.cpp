#include "dbengine/commands.h"

#include "dbengine/errors.h"

namespace tvdb {

// Placeholder until the open-database list lands: there is never a current database.
bool OpenDatabase(const std::vector<TypedValue>&) { return (DbLastError() = DbErrOpenFailed) == 0; }
bool OpenDatabase(const std::string& path) { return OpenDatabase({TypedValue::Text(path)}); }
void CloseDatabase(const TypedValue&) { DbLastError() = DbOk; }
int GetRecordCount() { DbLastError() = DbErrNoCurrentDatabase; return 0; }
bool GotoRecord(const TypedValue&) { DbLastError() = DbErrNoCurrentDatabase; return false; }
bool SkipRecords(const TypedValue&) { DbLastError() = DbErrNoCurrentDatabase; return false; }
TypedValue ReadField(const TypedValue&) { return TypedValue::Text(""); }
bool WriteField(const TypedValue&, const TypedValue&) { DbLastError() = DbErrDatabaseNotOpen; return false; }

}  // namespace tvdb
