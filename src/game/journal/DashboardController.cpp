/*
 * Narrows the journal to one usable slot at a time and passes that freedom on from click to click.
 * Init gathers the window, its evidence page and the buttons; FirstOpen depends on them, locks the
 * lot, opens the EMF slot and attaches the listeners that do the rest. A click on one slot's
 * unselect button blocks that slot and opens the next target, until the ghost slot named like the
 * current profile enables the close button.
 */
#include "game/journal/DashboardController.h"

#include "engine/App.h"
#include "game/ghost/GhostSync.h"

namespace sv::game {

namespace {
// An inactive object cuts off its whole subtree, so buttons on pages hidden at that moment are not
// collected.
void CollectButtons(GameObject& o, std::vector<Ref<Button>>& out) {
  if (!o.activeSelf()) return;
  if (Button* b = o.GetComponent<Button>()) out.emplace_back(b);
  for (auto& c : o.children()) CollectButtons(*c, out);
}
void Interactable(Ref<Button>& b, bool on) {
  if (Button* button = b.Get()) button->interactable = on;
}
}  // namespace

// The list is cleared first, so a second call rebuilds it instead of doubling it. The walk starts
// at the children, which leaves out a button on the window's own object.
void DashboardController::Init() {
  dashboard.Reset(gameObject().GetComponent<Dashboard>());
  tasksManager.Reset(gameObject().GetComponentInChildren<TasksManager>(true));
  allButtons.clear();
  for (auto& c : gameObject().children()) CollectButtons(*c, allButtons);
}

void DashboardController::CursorTo(GameObject& target) {
  if (setCursorTo) setCursorTo(target, kCursorDelay);
}

// Null means either that the evidence page is gone or that no slot carries the type, so callers
// test the result before opening anything.
EvidenceSlot* DashboardController::FirstEvidence(EvidenceType type) const {
  if (TasksManager* t = tasksManager.Get())
    for (EvidenceSlot* e : t->evidenceSlots)
      if (e->evidence == type) return e;
  return nullptr;
}

void DashboardController::BlockAllGhosts() {
  if (TasksManager* t = tasksManager.Get())
    for (GhostSlot* g : t->ghostSlots) g->SetBlocked(true);
}

// Lifts from one slot the three locks FirstOpen puts on it: the block and both buttons.
void DashboardController::Open(EvidenceSlot& slot) {
  slot.SetBlock(false);
  Interactable(slot.parts.selectButton, true);
  Interactable(slot.parts.unselectButton, true);
}

void DashboardController::FirstOpen() {
  TasksManager* tasks = tasksManager.Get();
  if (!tasks || !dashboard) {
    app().log().Error("DashboardController: it must sit on an open journal window with its evidence page");
    return;
  }
  for (auto& b : allButtons) Interactable(b, false);
  // The slots were made after Init collected the buttons: lock theirs too.
  for (EvidenceSlot* e : tasks->evidenceSlots) {
    e->SetBlock(true);
    Interactable(e->parts.selectButton, false);
    Interactable(e->parts.unselectButton, false);
  }
  for (GhostSlot* g : tasks->ghostSlots) {
    g->SetBlocked(true);
    Interactable(g->parts.selectButton, false);
    Interactable(g->parts.unselectButton, false);
  }
  EvidenceSlot* emf = FirstEvidence(EvidenceType::EMFReader);
  if (!emf) return;
  Open(*emf);
  CursorTo(emf->gameObject());
  // The listeners capture Refs, not raw pointers, so that each click can test whether the
  // controller and the slot still exist.
  Ref<DashboardController> self(this);
  Ref<EvidenceSlot> emfRef(emf);
  if (Button* mark = emf->parts.unselectButton.Get())
    mark->onClick.AddListener([self, emfRef] {
      DashboardController* c = self.Get();
      EvidenceSlot* emfSlot = emfRef.Get();
      if (!c || !emfSlot) return;
      // FirstOpen has blocked them already; doing it again means no ghost slot is left open at
      // this step, whatever happened to it since.
      c->BlockAllGhosts();
      emfSlot->SetBlock(true);
      EvidenceSlot* sign = c->FirstEvidence(EvidenceType::Sign);
      if (!sign) return;
      Open(*sign);
      c->CursorTo(sign->gameObject());
    });
  EvidenceSlot* sign = FirstEvidence(EvidenceType::Sign);
  if (!sign) return;
  Ref<EvidenceSlot> signRef(sign);
  if (Button* mark = sign->parts.unselectButton.Get())
    mark->onClick.AddListener([self, signRef] {
      DashboardController* c = self.Get();
      EvidenceSlot* signSlot = signRef.Get();
      // Tested before anything changes: without a current profile the Sign slot stays open instead
      // of being blocked with no next target.
      if (!c || !signSlot || !c->tasksManager || !c->ghostSync || !c->ghostSync->currentProfile) return;
      signSlot->SetBlock(true);
      c->BlockAllGhosts();
      for (GhostSlot* g : c->tasksManager->ghostSlots) {
        if (g->ghostName() != c->ghostSync->currentProfile->name) continue;
        g->SetBlocked(false);
        // Just the button that carries the listener below is enabled; the slot's select button
        // stays locked.
        Interactable(g->parts.unselectButton, true);
        c->CursorTo(g->gameObject());
        break;
      }
    });
  for (GhostSlot* g : tasks->ghostSlots) {
    Ref<GhostSlot> ghostRef(g);
    if (Button* mark = g->parts.unselectButton.Get())
      mark->onClick.AddListener([self, ghostRef] {
        DashboardController* c = self.Get();
        GhostSlot* slot = ghostRef.Get();
        if (!c || !slot || !c->ghostSync || !c->ghostSync->currentProfile) return;
        // All ghost slots get this listener because the profile is read at the click, not when
        // FirstOpen runs. A click on a slot of another name ends here.
        if (slot->ghostName() != c->ghostSync->currentProfile->name) return;
        slot->SetBlocked(true);
        Dashboard* d = c->dashboard.Get();
        Button* close = d ? d->closeButtonComponent() : nullptr;
        if (!close) return;
        close->interactable = true;
        c->CursorTo(close->gameObject());
      });
  }
  // The window's own close listener was added first (Show), so it has run by the time this one does; the
  // window may be gone already, so the hook is taken along by value.
  if (Button* close = dashboard->closeButtonComponent())
    close->onClick.AddListener([complete = completeStep] {
      // The hook is copied while FirstOpen runs, so completeStep has to be set before that call.
      if (complete) complete();
    });
}

}  // namespace sv::game
