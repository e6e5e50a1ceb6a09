/*
 * Builds the address on the first call from the detail-page prefix and the extension identifier,
 * read as Latin-1, and returns that same object on every later call.
 */
#include "app/ui/store_page.h"

#include "core/model/bridge.h"

namespace quendral::ui {

const QUrl& storeURL() {
    static const QUrl url(QStringLiteral("https://chromewebstore.google.com/detail/") +
                          QString::fromLatin1(Bridge::extensionID.data(),
                                              static_cast<qsizetype>(Bridge::extensionID.size())));
    return url;
}

}  // namespace quendral::ui
