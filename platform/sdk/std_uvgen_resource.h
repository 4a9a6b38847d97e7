// Identifiers of the platform library's own resources.
#pragma once

#define IDD_STDUVGEN 30001
#define IDC_UOFFS_EDIT 30010
#define IDC_UOFFS_SPIN 30011
#define IDC_VOFFS_EDIT 30012
#define IDC_VOFFS_SPIN 30013
#define IDC_USCL_EDIT 30014
#define IDC_USCL_SPIN 30015
#define IDC_VSCL_EDIT 30016
#define IDC_VSCL_SPIN 30017
#define IDC_ANGLE_EDIT 30018
#define IDC_ANGLE_SPIN 30019
