/*
 * Writes the start values back by hand. The same values stand in the header's initialisers, so a
 * changed default or a new mutable member must be entered in both places.
 */
#include "core/global_variables.h"

void GlobalVariables::RestoreStartValues() {
    mGameState = eGAME_STATE::InitialDelay;
    mCurrentScene = eCURRENT_SCENE::GamePlay;
    mCameraMode = e_CAMERA_MODE::FreeHandView;
    mInsTrigger = e_INSTRUCTION_TRIGGER::NoTrigger;
    mInsState = e_INSTRUCTION_STATE::NoInstruction;
    mInsSubState = e_INSTRUCTION_STATE::CameraFreeHandMode;
    sSceneToBeLoaded = "GameUI";
    iNextLevelToUnlock = 0;
    iCurrentLevel = 1;
    i_CurrentTrainSelected = 0;
    iMenuEnableIndex = 0;
    isMultiPlayerMode = false;
    isEndlessMode = false;
    isSinglePlayerMode = false;
}
