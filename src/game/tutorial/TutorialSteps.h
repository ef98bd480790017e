// The steps of the tutorial's script. A step carries no state: its class is its identity, and the task
// line shows its `task`. Steps are told apart by their exact class, so two steps with the same text
// (the two "Call the ghost." steps) are different steps.
#pragma once

#include <string>

namespace sv::game::TutorialSteps {

class TutorialStep {
 public:
  virtual ~TutorialStep() = default;
  virtual std::string task() const { return {}; }
};

// The step's name is a class name, which takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define SV_TUTORIAL_STEP(Name, Text)                     \
  class Name : public TutorialStep {                     \
   public:                                               \
    std::string task() const override { return (Text); } \
  };
// NOLINTEND(bugprone-macro-parentheses)

SV_TUTORIAL_STEP(TakeEMFDetector, "Take the EMF detector.")
SV_TUTORIAL_STEP(EnableEMFDetector, "Enable the EMF detector.")
SV_TUTORIAL_STEP(OpenTruckDoors, "Open truck doors.")
SV_TUTORIAL_STEP(FindTheGhostRoom, "Find the ghost room.")
SV_TUTORIAL_STEP(TakeTheNotebook, "Go back to the truck and take the notebook.")
SV_TUTORIAL_STEP(DropTheNote, "Drop the notebook in the ghost room.")
SV_TUTORIAL_STEP(CallTheGhost, "Call the ghost.")
SV_TUTORIAL_STEP(CheckTheBook, "Check the book.")
SV_TUTORIAL_STEP(MarkTheEvidence, "Mark the evidence.")
SV_TUTORIAL_STEP(HideInCloset, "Be quiet.")
SV_TUTORIAL_STEP(ComeOutOfCloset, "Attack is over. Come out of the closet.")
SV_TUTORIAL_STEP(TakeTheCamera, "Go back to the truck and take the camera.")
SV_TUTORIAL_STEP(GoToGhostRoomWithCamera, "Go to the ghost room.")
SV_TUTORIAL_STEP(CallTheGhostWithCamera, "Call the ghost.")
SV_TUTORIAL_STEP(KillTheGhost, "Take the picture now!")
SV_TUTORIAL_STEP(GoBackHome, "Go to the truck to end the game.")

#undef SV_TUTORIAL_STEP

}  // namespace sv::game::TutorialSteps
