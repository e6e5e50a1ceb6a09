/*
 * Builds the adapter that lets the setup flow read and write the application model, and hands it
 * to a new setup view. The constructor relays every relevant change signal of the model, its sync
 * coordinator and its hub into the one changed() signal. makeView creates the adapter without a
 * parent, gives it to the view, then parents it to the view.
 */
#include "app/setup/app_setup_model.h"

#include "app/menu/confirmation_view.h"

namespace quendral {

AppSetupModel::AppSetupModel(AppModel& model, const InstalledBrowsers& browsers, std::function<void()> closeSetupWindow,
                             QObject* parent)
    : SetupSource(parent), model_(model), browsers_(browsers), closeSetupWindow_(std::move(closeSetupWindow)) {
    // Every relayed signal becomes the same argument-free emission, so the flow learns only that
    // something may have changed, not what.
    auto tell = [this] { emit changed(); };
    connect(&model_, &AppModel::safariChanged, this, tell);
    connect(&model_, &AppModel::chosenBrowsersChanged, this, tell);
    connect(&model_, &AppModel::loginItemStatusChanged, this, tell);
    SyncCoordinator& sync = model_.sync();
    connect(&sync, &SyncCoordinator::referenceChanged, this, tell);
    connect(&sync, &SyncCoordinator::targetsChanged, this, tell);
    connect(&sync, &SyncCoordinator::twoWayTargetsChanged, this, tell);
    connect(&sync, &SyncCoordinator::referenceStatusChanged, this, tell);
    connect(&sync, &SyncCoordinator::statesChanged, this, tell);
    ChromeHub& hub = model_.hub();
    connect(&hub, &ChromeHub::profilesChanged, this, tell);
    connect(&hub, &ChromeHub::knownNamesChanged, this, tell);
    connect(&hub, &ChromeHub::knownBrowsersChanged, this, tell);
}

SetupView* AppSetupModel::makeView(AppModel& model, const InstalledBrowsers& browsers, ui::ViewEnvironment environment,
                                   bool inSettings, std::function<void()> closeSetupWindow,
                                   std::function<void()> dismiss) {
    auto* adapter = new AppSetupModel(model, browsers, std::move(closeSetupWindow));
    SyncCoordinator& sync = model.sync();
    // The coordinator is captured by reference, which stays valid because the model must outlive
    // the view; each call builds a fresh ConfirmationView for one request and profile.
    auto confirmation = [&sync](const ConfirmationRequest& request, const std::string& profileID) -> QWidget* {
        return new ConfirmationView(sync, request, profileID);
    };
    // The one adapter is passed twice: as the SetupSource the view reads and as the SetupActions
    // it writes through.
    auto* view = new SetupView(*adapter, *adapter, environment, inSettings, confirmation, std::move(dismiss));
    // The view's children go after the view's own end, so the adapter
    // outlives every use the view makes of it.
    adapter->setParent(view);
    return view;
}

}  // namespace quendral
