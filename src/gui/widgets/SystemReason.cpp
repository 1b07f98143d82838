#include "gui/widgets/SystemReason.h"

#include <cerrno>

#include <QCoreApplication>

namespace {

// The errors a file operation of these programs meets, in Chinese (not translated: the English
// window shows the system's own words).
QString ChineseOfError(int error) {
  switch (error) {
    case ENOENT: return QStringLiteral("文件或文件夹不存在");  // (not translated)
    case EACCES: return QStringLiteral("没有权限");  // (not translated)
    case EPERM: return QStringLiteral("操作不允许");  // (not translated)
    case EISDIR: return QStringLiteral("这是一个文件夹");  // (not translated)
    case ENOTDIR: return QStringLiteral("路径中有一部分不是文件夹");  // (not translated)
    case ENOSPC: return QStringLiteral("磁盘已满");  // (not translated)
    case EDQUOT: return QStringLiteral("超出磁盘配额");  // (not translated)
    case EROFS: return QStringLiteral("只读的文件系统");  // (not translated)
    case EEXIST: return QStringLiteral("文件已存在");  // (not translated)
    case EIO: return QStringLiteral("输入/输出错误");  // (not translated)
    case EFBIG: return QStringLiteral("文件太大");  // (not translated)
    case ENAMETOOLONG: return QStringLiteral("文件名太长");  // (not translated)
    case ELOOP: return QStringLiteral("符号链接太多");  // (not translated)
    case EMFILE: return QStringLiteral("打开的文件太多");  // (not translated)
    case EBUSY: return QStringLiteral("设备或资源忙");  // (not translated)
    case 0: return QStringLiteral("系统错误");  // (not translated)
    default: return QStringLiteral("系统错误 %1").arg(error);  // (not translated)
  }
}

// The platform layer's own reasons ("not a regular file", "larger than 65536 bytes").
QString ChineseOfOwnReason(const std::string& reason) {
  if (reason == "not a regular file") return QStringLiteral("不是普通文件");  // (not translated)
  if (reason == "the file could not be written") return QStringLiteral("文件无法写入");  // (not translated)
  const std::string larger = "larger than ";
  if (reason.rfind(larger, 0) == 0) {
    const std::string count = reason.substr(larger.size(), reason.find(' ', larger.size()) - larger.size());
    return QStringLiteral("超过 %1 字节").arg(QString::fromStdString(count));  // (not translated)
  }
  return QStringLiteral("错误");  // (not translated)
}

}  // namespace

QString WithMeaning(const QString& meaning, const QString& words, UiLanguage language) {
  return language == UiLanguage::Chinese ? meaning + QStringLiteral(" (") + words + QStringLiteral(")") : words;
}

QString ReasonText(const platform::FileError& error, UiLanguage language) {
  const QString meaning = error.error() != 0 ? ChineseOfError(error.error()) : ChineseOfOwnReason(error.reason());
  return WithMeaning(meaning, QString::fromLocal8Bit(error.reason()), language);
}

const Language& WindowLanguage() {
  static const Language window{
      [](const char* context, const char* text) { return QCoreApplication::translate(context, text).toStdString(); },
      [](int error, const std::string& words) {
        return WithMeaning(ChineseOfError(error), QString::fromLocal8Bit(words)).toStdString();
      }};
  return window;
}

QString SentenceText(const Sentence& sentence) { return QString::fromStdString(sentence.In(WindowLanguage())); }
