// Resource and control ids of the Windows programs.
#pragma once

// Resource and control ids of the Windows programs, shared by the resource scripts and the code.
#define IDI_APP 1
#define IDC_CHOOSE 101
#define IDC_MAKE 102
#define IDC_CHOOSE_LABEL 103
#define IDC_CHOSEN_LABEL 104
#define IDC_CHOSEN_FILES 105
#define IDC_RUN_ERRORS 106
#define IDC_FINISH_MESSAGE 107
#define IDC_RUN_PROGRESS 108
#define IDC_FINISH_DETAIL 109
#define IDC_FOLDER_LINK 110
#define IDC_FINISH_FOLDER 111
