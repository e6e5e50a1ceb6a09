/*
 * Builds the setup view over a fake setup model and clicks it forward to the requested step,
 * changing the fake model between clicks as the user and the browsers would. Each step is reached
 * by replaying every earlier one, so step 4 runs all of steps 1 to 3 first. After changes, settle
 * flushes queued events and deferred deletes. finishMoving then puts the step dots in their final
 * place before the view is returned with its fakes as keepAlive.
 */
#include "tests/support/gallery/setup_flow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRadioButton>

#include "app/menu/confirmation_view.h"
#include "app/setup/setup_view.h"
#include "app/setup/step_dots.h"
#include "tests/support/setup/fake_setup_model.h"
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {
namespace {

// Held in one shared object so the view's references into the model and the environment stay
// valid.
struct SetupFakes {
    FakeSetupModel model;
    FakeViewEnvironment environment;
};

std::unique_ptr<SetupView> makeView(SetupFakes& fakes, bool inSettings) {
    FakeSetupModel& model = fakes.model;
    // Confirmations inside the setup view are built on the fake model, captured by reference; it
    // lives in the shared fakes, so it outlives every view made here.
    auto confirmation = [&model](const ConfirmationRequest& request, const std::string& profileID) -> QWidget* {
        return new ConfirmationView(model, request, profileID);
    };
    auto view = std::make_unique<SetupView>(fakes.model, fakes.model, fakes.environment.environment(), inSettings,
                                            confirmation);
    view->setAutoFillBackground(true);
    // Shown, with one event pass run, before any step, so later findChild and click calls act on a
    // visible window.
    view->show();
    QApplication::processEvents();
    return view;
}

void settle() {
    QApplication::processEvents();
    // processEvents leaves DeferredDelete events queued. Sending them here destroys widgets a step
    // dropped with deleteLater, so a later findChild cannot return them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The screenshot shows where the step dots end up.
void finishMoving(QWidget& view) {
    for (StepDots* dots : view.findChildren<StepDots*>()) dots->finishMoving();
}

}  // namespace

SceneView setupWindowStep(int step, bool menuInWindow) {
    auto fakes = std::make_shared<SetupFakes>();
    FakeSetupModel& model = fakes->model;
    model.install({"chrome", "brave", "edge", "vivaldi"});
    std::unique_ptr<SetupView> view = makeView(*fakes, false);
    view->setMenuInWindow(menuInWindow);
    // Step 1 advances once; step 2 advances again and settles so the next step's rows exist before
    // step 3 looks them up.
    if (step >= 1) view->advance();
    if (step >= 2) {
        view->advance();
        settle();
    }
    if (step >= 3) {
        // Brave and Edge follow Safari; Edge's extension has not connected yet.
        for (const char* row : {"row-brave", "row-edge"}) {
            // Clicks each named row's main button, settling after each so the view has updated
            // before the next row is looked up.
            view->findChild<QWidget*>(QString::fromLatin1(row))
                ->findChild<QAbstractButton*>(QStringLiteral("mainButton"))
                ->click();
            settle();
        }
        view->advance();
        // The profiles connect only after the advance, so they arrive while the connect step is
        // already on screen.
        model.connect("B1a2", "brave", "Personal", 412);
        model.connect("B3c4", "brave", "Work", 96);
        settle();
    }
    if (step >= 4) {
        // The reference's data and the last connection come before the advance into the first-sync
        // step. The statuses below are set after it and published with notify.
        model.safariValue = AppModel::SafariStatus::loaded({1204, 87, 6});
        model.connect("E5f6", "edge");
        settle();
        view->advance();
        ConfirmationRequest request;
        request.summary = {1204, 0, 0, 0};
        request.linkedExisting = 37;
        model.states["B1a2"].status = SyncCoordinator::Status::needsConfirmation(request);
        model.states["E5f6"].status = SyncCoordinator::Status::synced({3, 0, 1, 0}, Date{});
        model.notify();
    }
    // Runs for every step, including 0 and 1, which have not settled yet.
    settle();
    finishMoving(*view);
    return {fakes, std::move(view)};
}

SceneView setupInSettings(bool connect) {
    auto fakes = std::make_shared<SetupFakes>();
    FakeSetupModel& model = fakes->model;
    model.install({"chrome", "brave", "edge", "vivaldi"});
    // The model already holds a reference, two targets, one of them two-way, and chosen browsers
    // before the view is built in settings mode. One advance shows the targets step; a second
    // shows connect.
    model.referenceValue = SyncReference::profile("C0a1");
    model.connect("C0a1", "chrome", "Main", 2310);
    model.connect("C9b2", "chrome", "Laptop", 2298);
    model.connect("V7d3", "vivaldi", "Research", 540);
    model.targetsValue = {"C9b2", "V7d3"};
    model.twoWayValue = {"V7d3"};
    model.chosenBrowsersValue = std::vector<std::string>{"chrome", "vivaldi", "edge"};
    std::unique_ptr<SetupView> view = makeView(*fakes, true);
    view->advance();
    settle();
    if (connect) {
        view->advance();
        settle();
    }
    finishMoving(*view);
    return {fakes, std::move(view)};
}

}  // namespace quendral::testing
