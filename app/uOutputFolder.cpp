/*
 * Probes the path once, then tests existence, kind and write access in that order, so the first
 * failure picks the message.
 */
#include "app/uOutputFolder.h"

#include "app/uMain.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"

namespace upd {

std::string OutputFolderProblem(const std::string& AFolder) {
  const std::string Quoted = Utf16ToUtf8(QuotedValue(Utf8ToUtf16(AFolder)));
  const TPathInfo Info = GetPathInfo(AFolder);
  if (Info.Error != 0)
    return Info.IsMissing()
               ? "папки для XML-файлов " + Quoted + " нет"
               : "папка для XML-файлов " + Quoted + " недоступна: " + Utf16ToUtf8(SysErrorMessage(Info.Error));
  if (!Info.IsFolder) return Quoted + " — не папка; укажите папку для XML-файлов";
  // Asked last: the path is known by now to be an existing folder, so a refusal can be put down to
  // access rights.
  if (!CanWriteInFolder(AFolder)) return "в папку для XML-файлов " + Quoted + " нельзя записывать: нет прав доступа";
  return {};
}

}  // namespace upd
