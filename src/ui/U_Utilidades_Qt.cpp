#include "ui/U_Utilidades_Qt.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenWithShell(const QString& fileOrAddress) {
  if (fileOrAddress.isEmpty()) return false;
  const QUrl url(fileOrAddress, QUrl::StrictMode);
  // a scheme of one letter is a Windows drive, not an address
  const bool address = url.isValid() && url.scheme().size() > 1;
  return QDesktopServices::openUrl(address ? url : QUrl::fromLocalFile(fileOrAddress));
}
