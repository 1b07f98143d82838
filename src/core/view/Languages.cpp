#include "core/view/Languages.h"

#include <cerrno>

namespace view {

std::string WithMeaning(const std::string& meaning, const std::string& words, bool chinese) {
  return chinese ? meaning + " (" + words + ")" : words;
}

std::string ChineseOfError(int error) {
  switch (error) {
    case ENOENT: return "文件或文件夹不存在";  // (not translated)
    case EACCES: return "没有权限";  // (not translated)
    case EPERM: return "操作不允许";  // (not translated)
    case EISDIR: return "这是一个文件夹";  // (not translated)
    case ENOTDIR: return "路径中有一部分不是文件夹";  // (not translated)
    case ENOSPC: return "磁盘已满";  // (not translated)
// Windows's C library has no disk quotas.
#ifdef EDQUOT
    case EDQUOT: return "超出磁盘配额";  // (not translated)
#endif
    case EROFS: return "只读的文件系统";  // (not translated)
    case EEXIST: return "文件已存在";  // (not translated)
    case EIO: return "输入/输出错误";  // (not translated)
    case EFBIG: return "文件太大";  // (not translated)
    case ENAMETOOLONG: return "文件名太长";  // (not translated)
    case ELOOP: return "符号链接太多";  // (not translated)
    case EMFILE: return "打开的文件太多";  // (not translated)
    case EBUSY: return "设备或资源忙";  // (not translated)
    case 0: return "系统错误";  // (not translated)
    default: return "系统错误 " + std::to_string(error);  // (not translated)
  }
}

std::string ChineseOfOwnReason(const std::string& reason) {
  if (reason == "not a regular file") return "不是普通文件";  // (not translated)
  if (reason == "the file could not be written") return "文件无法写入";  // (not translated)
  const std::string larger = "larger than ";
  if (reason.starts_with(larger)) {
    const std::string count = reason.substr(larger.size(), reason.find(' ', larger.size()) - larger.size());
    return "超过 " + count + " 字节";  // (not translated)
  }
  return "错误";  // (not translated)
}

const Language& ChineseLanguage() {
  static const Language chinese{
      [](const char*, const char* text) { return std::string(text); },
      [](int error, const std::string& words) {
        return WithMeaning(error != 0 ? ChineseOfError(error) : ChineseOfOwnReason(words), words, true);
      }};
  return chinese;
}

}  // namespace view
