/*
 * Turns the engine's numeric results into status codes and display texts. A file operation's cause
 * goes through FileErrorOr or FileErrorToDbError to become a negative code, and DbErrorText looks
 * that code up in one constant table. The last status lives apart from this, in a slot per thread
 * that callers read and write through DbLastError; none of the conversions here touches it.
 */
#include "dbengine/errors.h"

namespace tvdb {

// Rows are found by their code, not by position: the codes skip -77, so -78 sits at index 77.
const DbErrorEntry DbErrorTable[] = {
    {DbOk, ""},
    {DbErrUnknown, "未知错误"},
    {DbErrCreateFailed, "创建数据库失败"},
    {DbErrFileNotFound, "指定文件未找到"},
    {DbErrBadPath, "无效的路径"},
    {DbErrTooManyOpenFiles, "打开文件过多"},
    {DbErrAccessDenied, "指定文件不能被访问"},
    {DbErrInvalidFile, "无效的文件号"},
    {DbErrRemoveCurrentDir, "不能删除现行工作目录"},
    {DbErrDirectoryFull, "创建目录过多"},
    {DbErrBadSeek, "文件指针定位失败"},
    {DbErrHardIo, "访问文件时硬件产生故障"},
    {DbErrSharingViolation, "访问文件时产生共享冲突"},
    {DbErrLockViolation, "加锁文件失败"},
    {DbErrDiskFull, "磁盘空间不够"},
    {DbErrEndOfFile, "已经到达文件尾"},
    {DbErrNoFields, "字段数目必须大于 0 "},
    {DbErrBadFieldType, "无效的字段类型"},
    {DbErrBadFieldName,
     "无效的字段名称。名称首字符必须为全半角字母或汉字，其他字符必须为全半角字母、全半角数字或汉字"
     "。名称长度必须小于 16 字符"},
    {DbErrBadFieldSize, "无效的字段尺寸"},
    {DbErrDuplicateFieldName, "存在重复的字段名称"},
    {DbErrOpenFailed, "打开指定数据库失败"},
    {DbErrNotDatabase, "指定文件不是数据库文件"},
    {DbErrVersionTooHigh, "指定数据库文件版本太高，无法读入，请升级系统软件"},
    {DbErrBadAlias,
     "无效的别名。别名首字符必须为全半角字母或汉字，其他字符必须为全半角字母、全半角数字或汉字"},
    {DbErrBeforeFirst, "已经越过数据库的首记录"},
    {DbErrAfterLast, "已经越过数据库的末记录"},
    {DbErrNotOpen, "当前未打开数据库"},
    {DbErrLockFailed, "加锁失败"},
    {DbErrUnlockFailed, "解锁失败"},
    {DbErrIndexOpenFailed, "打开指定索引文件失败"},
    {DbErrNotIndex, "指定文件不是数据库索引文件或已被损坏"},
    {DbErrIndexVersion, "索引文件的版本与数据库本身不一致"},
    {DbErrIndexAlreadyOpen, "索引文件已经被打开"},
    {DbErrTooManyIndexes, "为同一数据库打开索引文件过多"},
    {DbErrAuxReadFailed, "读入数据库辅助文件失败"},
    {DbErrAuxVersion, "数据库辅助文件的版本与数据库本身不一致"},
    {DbErrNotAux, "指定文件不是数据库辅助文件或已被损坏"},
    {DbErrAlreadyOpen, "指定数据库已经被打开"},
    {DbErrTooManyKeyFields, "索引所使用的字段太多"},
    {DbErrFieldNotFound, "未找到指定字段"},
    {DbErrIndexCreateFailed, "创建数据库索引文件失败"},
    {DbErrKeyFieldKind, "索引所使用的字段不能为备注或者字节集类型"},
    {DbErrKeyFieldMissing, "不能找到索引所使用的字段"},
    {DbErrNoSuchRecord, "指定记录不存在"},
    {DbErrAllocFailed, "分配内存空间失败"},
    {DbErrReadField, "读指定字段失败"},
    {DbErrWriteField, "写指定字段失败"},
    {DbErrFileSize, "数据库文件尺寸错误"},
    {DbErrIndexFileSize, "数据库索引文件尺寸错误"},
    {DbErrAuxCreateFailed, "创建数据库辅助文件失败"},
    {DbErrIndexAddFailed, "加入索引项目失败"},
    {DbErrIndexAccess, "访问索引项目失败"},
    {DbErrKeyFieldSize, "索引所使用字段的尺寸与数据库内的字段不一致"},
    {DbErrKeyFieldType, "索引所使用字段的类型与数据库内的字段不一致"},
    {DbErrOutOfMemory, "内存不足"},
    {DbErrKeyTooLong, "索引字段的尺寸过大"},
    {DbErrLastIndexEntry, "已到最后一个索引项"},
    {DbErrIndexEntryNotFound, "找不到指定记录的索引项"},
    {DbErrAuxAccess, "访问数据库的辅助文件失败"},
    {DbErrNoCurrentRecord, "现行记录不存在"},
    {DbErrNoSuchField, "指定字段不存在"},
    {DbErrReadRecord, "读记录失败"},
    {DbErrWriteRecord, "写记录失败"},
    {DbErrIndexUpdate, "更改索引失败"},
    {DbErrRecordCount, "取数据库记录数失败"},
    {DbErrDatabaseNotOpen, "未打开指定数据库"},
    {DbErrNoCurrentDatabase, "未设置当前数据库"},
    {DbErrIndexNotFound, "找不到指定的索引"},
    {DbErrNoCurrentIndex, "未设置当前索引"},
    {DbErrFieldType, "字段类型错误"},
    {DbErrFieldOrType, "未指定字段或者字段类型错误"},
    {DbErrValueType, "所提供数据的类型与字段类型不匹配"},
    {DbErrKeyCount, "所提供欲查找数据的数目与当前索引的索引字段数不相等"},
    {DbErrNotExclusive, "数据库的共享打开方式不是“#禁止读写”"},
    {DbErrExpression, "计算表达式出错"},
    {DbErrExpressionType, "表达式类型错误"},
    {DbErrPassword, "未提供数据库访问密码或提供了错误的密码"},
    {DbErrPasswordChange, "修改访问密码时更新数据库数据失败"},
    {DbErrBadPasswordText, "无效的密码文本"},
};

// Computed here because the header declares the array without a bound, so sizeof cannot be applied
// to it elsewhere.
const int DbErrorTableSize = sizeof(DbErrorTable) / sizeof(DbErrorTable[0]);

const char* DbErrorText(DbErrorCode code) {
  for (const DbErrorEntry& e : DbErrorTable)
    if (e.code == code) return e.text;
  // Ends after one further call, because DbErrUnknown has a row of its own; without that row the
  // recursion would not stop.
  return DbErrorText(DbErrUnknown);
}

DbErrorCode FileErrorToDbError(int cause) {
  if (cause == CauseNone) return DbOk;
  // From cause 2 to 14 the codes run in step, one further from zero: 2 gives -3 and 14 gives -15.
  // Cause 1 must stay out, as the formula would make it -2, DbErrCreateFailed.
  if (cause >= CauseFileNotFound && cause <= CauseEndOfFile) return -(cause + 1);
  return DbErrUnknown;
}

DbErrorCode FileErrorOr(int cause, DbErrorCode otherwise) {
  // Cause 0 also yields the fallback, so test for success first. With DbErrLockFailed as fallback,
  // cause 12 gives -13, while kLockingNotSupported (100) gives -28.
  return cause >= CauseGeneric && cause <= CauseEndOfFile ? FileErrorToDbError(cause) : otherwise;
}

DbErrorCode& DbLastError() {
  // The returned reference is to the calling thread's own copy and must not be used after that
  // thread ends.
  thread_local DbErrorCode last = DbOk;
  return last;
}

}  // namespace tvdb
