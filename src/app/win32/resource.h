#pragma once

// Resource and control ids of the Windows programs, shared by the resource scripts and the code.
#define IDI_APP 1
#define IDC_CHOOSE 101
#define IDC_MAKE 102
