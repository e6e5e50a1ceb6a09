#pragma once

#include <QUrl>

namespace quendral::ui {

// The extension's page in the browsers' extension store, where every
// Chrome-family browser takes it from: the store's detail-page address
// followed by the extension's identifier.
const QUrl& storeURL();

}  // namespace quendral::ui
