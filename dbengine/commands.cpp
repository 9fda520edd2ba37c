/*
 * Turns loosely typed arguments into calls on the database list and the record functions. Opening
 * and closing change which database is current; the other commands work on the current one and
 * report an error or fault when there is none. ReadField and WriteField both find their field
 * through ResolveDatabaseField, then convert between a TypedValue and the field's raw bytes using
 * the kind that FieldValueType gives.
 */
#include "dbengine/commands.h"

#include "dbengine/database_list.h"
#include "dbengine/errors.h"
#include "dbengine/internal_fault.h"
#include "dbengine/records.h"

namespace tvdb {
namespace {

constexpr int kFaultBadArgumentType = 11;

// Lets callers leave out trailing arguments. The reference points into args or to the static
// value, so it must not outlive args.
const TypedValue& Arg(const std::vector<TypedValue>& args, size_t i) {
  static const TypedValue absent;
  return i < args.size() ? args[i] : absent;
}

bool IsIntegerKind(BasicTypeCode t) {
  return t == TypeByte || t == TypeShort || t == TypeInt || t == TypeInt64 || t == TypeLogical;
}

// The command's share argument (1 DenyNone .. 4 Exclusive) as the open's share mode.
int ShareModeArg(const TypedValue& v) {
  if (v.type == TypeAbsent) return 0;
  // Text and other non-numeric values become 0 here and, like numbers outside 1 to 4, end in the
  // default: mode 3, exclusive.
  switch (IsNumericType(v.type) ? NumericToInt(v) : 0) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 3;
  }
}

// A record number or count argument; an absent one reads as 0.
int64_t CountArg(const TypedValue& v) {
  return IsNumericType(v.type) ? NumericToInt(v) : 0;
}

// The two failures are kept apart because ReadField and WriteField report each with its own
// message or code.
enum class Resolved { NoDatabase, NoField, Field };

struct FieldRef {
  Database* database = nullptr;
  int number = -1;  // 0-based
  const FieldDescriptor* descriptor = nullptr;
};

// Field resolution shared by ReadField and WriteField; a field argument that is neither a text
// nor a number ends the program.
Resolved ResolveDatabaseField(const TypedValue& field, FieldRef* ref) {
  // Looked up before the argument's type is judged, so with no current database even a bad
  // argument gives NoDatabase.
  ref->database = OpenDatabases().Current();
  if (ref->database == nullptr) return Resolved::NoDatabase;
  if (field.type == TypeText) {
    ref->descriptor = FindFieldByName(*ref->database, field.text, &ref->number);
  } else if (IsNumericType(field.type)) {
    // Callers count fields from 1, so 3 becomes 2. Widening before the subtraction keeps the
    // smallest int from overflowing; zero and below become -1.
    const int64_t number = int64_t{NumericToInt(field)} - 1;
    ref->number = number < 0 ? -1 : static_cast<int>(number);
    ref->descriptor = FieldAt(*ref->database, ref->number);
  } else {
    RaiseInternalFault(kFaultBadArgumentType, "所提供参数的数据类型不符合要求");
  }
  return ref->descriptor == nullptr ? Resolved::NoField : Resolved::Field;
}

}  // namespace

bool OpenDatabase(const std::vector<TypedValue>& args) {
  DbLastError() = DbOk;
  const TypedValue& file = Arg(args, 0);
  // A file argument that is not text becomes an empty name, which OpenAndRegister refuses with
  // DbErrFileNotFound.
  const std::string name = file.type == TypeText ? file.text : std::string();
  const TypedValue& aliasArg = Arg(args, 1);
  const std::string* alias = aliasArg.type == TypeText ? &aliasArg.text : nullptr;
  const TypedValue& readOnlyArg = Arg(args, 2);
  // Only an integer kind holding exactly 1 asks for read-only; 2, or 1.0 as a floating value,
  // opens for writing.
  const bool readOnly = IsIntegerKind(readOnlyArg.type) && readOnlyArg.integer == 1;
  const int shareMode = ShareModeArg(Arg(args, 3));
  // Argument 5 is accepted and ignored.
  const TypedValue& passwordArg = Arg(args, 5);
  const std::string* password = passwordArg.type == TypeText ? &passwordArg.text : nullptr;
  std::vector<std::string> indexNames;
  // Single names and arrays may be mixed: "a" followed by an array of "" and "b" gives a, b.
  for (size_t i = 6; i < args.size(); ++i) {
    if (args[i].type == TypeText && !args[i].text.empty()) indexNames.push_back(args[i].text);
    if (args[i].type == TypeTextArray)
      for (const std::string& n : args[i].texts)
        if (!n.empty()) indexNames.push_back(n);
  }
  DbLastError() =
      OpenDatabases().OpenAndRegister(name, password, readOnly, shareMode, alias, &indexNames);
  return DbLastError() == DbOk;
}

bool OpenDatabase(const std::string& path) {
  // The other arguments are absent, so this opens read-write in share mode 0, without password,
  // alias or index files.
  return OpenDatabase({TypedValue::Text(path)});
}

// An empty text also closes the current database. An unknown name or an argument of another type
// closes nothing, and the status stays DbOk.
void CloseDatabase(const TypedValue& name) {
  DbLastError() = DbOk;
  if (name.type == TypeAbsent)
    OpenDatabases().CloseByName(std::string());
  else if (name.type == TypeText)
    OpenDatabases().CloseByName(name.text);
}

int GetRecordCount() {
  Database* database = OpenDatabases().Current();
  if (database == nullptr) {
    DbLastError() = DbErrNoCurrentDatabase;
    return 0;
  }
  int32_t count = 0;
  DbLastError() = ReadRecordCount(*database, &count);
  return count;
}

bool GotoRecord(const TypedValue& number) {
  Database* database = OpenDatabases().Current();
  // Callers count records from 1, so 1 selects record 0. An absent or non-numeric argument is
  // passed on as -1.
  DbLastError() = database == nullptr ? DbErrNoCurrentDatabase
                                      : SetCurrentRecord(*database, CountArg(number) - 1);
  return DbLastError() == DbOk;
}

bool SkipRecords(const TypedValue& count) {
  Database* database = OpenDatabases().Current();
  // Only an absent count means one record forward; a text count becomes 0 through CountArg.
  const int64_t n = count.type == TypeAbsent ? 1 : CountArg(count);
  DbLastError() = database == nullptr ? DbErrNoCurrentDatabase : MoveCurrentRecord(*database, n);
  return DbLastError() == DbOk;
}

TypedValue ReadField(const TypedValue& field) {
  DbErrorCode& last = DbLastError();
  last = DbOk;
  FieldRef ref;
  switch (ResolveDatabaseField(field, &ref)) {
    case Resolved::NoDatabase:
      RaiseInternalFault(0, "未指定当前数据库或者指定数据库未打开");
    case Resolved::NoField:
      RaiseInternalFault(0, "指定字段不存在");
    case Resolved::Field:
      break;
  }
  const BasicTypeCode kind = FieldValueType(ref.descriptor->Type());
  // Kept from read to read, so that a read allocates only the value it answers.
  thread_local std::vector<uint8_t> buffer;
  last = ReadFieldData(*ref.database, *ref.descriptor, &buffer);
  // After a failed read the caller gets the kind's default value, and only DbLastError tells it
  // from stored data.
  if (last != DbOk) buffer = DefaultValueBytes(kind);
  return ValueFromBytes(kind, buffer);
}

bool WriteField(const TypedValue& field, const TypedValue& value) {
  DbLastError() = DbOk;
  FieldRef ref;
  switch (ResolveDatabaseField(field, &ref)) {
    case Resolved::NoDatabase:
      DbLastError() = DbErrDatabaseNotOpen;
      return false;
    case Resolved::NoField:
      DbLastError() = DbErrNoSuchField;
      return false;
    case Resolved::Field:
      break;
  }
  const BasicTypeCode kind = FieldValueType(ref.descriptor->Type());
  std::vector<uint8_t> bytes;
  // An absent value resets the field to its default. Numeric kinds convert into each other; any
  // other mismatch, such as text for an integer field, is refused before anything is written.
  if (value.type == TypeAbsent) {
    bytes = DefaultValueBytes(kind);
  } else if (value.type == kind) {
    bytes = ValueBytes(value);
  } else if (IsNumericType(value.type) && IsNumericType(kind)) {
    bytes = ValueBytes(ConvertNumericValue(value, kind));
  } else {
    DbLastError() = DbErrValueType;
    return false;
  }
  DbLastError() =
      WriteFieldData(*ref.database, ref.number, bytes.data(), static_cast<int>(bytes.size()));
  return DbLastError() == DbOk;
}

}  // namespace tvdb
