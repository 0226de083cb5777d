/*
 * Checks, reads and saves program files by path, reporting failure through return values, without
 * dialogs. Text passes through the local 8-bit encoding both ways.
 */
#include "app/program_files.h"

#include "core/safe_save.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace tarnex::programfiles {

bool isProtectedPath(const QString& path) {
  return path.contains(QLatin1String(kProtectedMarker));
}

Access checkReadable(const QString& path, qint64* sizeBytes) {
  const QFileInfo info(path);
  // A folder of that name is no program either.
  if (path.isEmpty() || !info.exists() || !info.isFile()) return Access::Missing;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Access::Unreadable;
  // The size is written only when the result is Readable.
  if (sizeBytes) *sizeBytes = file.size();
  return Access::Readable;
}

bool readText(const QString& path, QString* text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // readAll signals failure only through error(), so this keeps a partial read from passing as the
  // whole file.
  if (file.error() != QFileDevice::NoError) return false;
  *text = QString::fromLocal8Bit(bytes);
  return true;
}

bool saveText(const QString& path, const QString& text, std::string* error) {
  // The view passed below points into bytes, which must outlive the save call.
  const QByteArray bytes = text.toLocal8Bit();
  return saveFileAtomically(QFile::encodeName(path).toStdString(),
                            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                            error);
}

}  // namespace tarnex::programfiles
