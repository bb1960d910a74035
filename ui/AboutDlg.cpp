/*
 * Shows the IDD_ABOUTBOX template and adds no behaviour to the base dialog.
 */
#include "ui/AboutDlg.h"

#include "ui/ResourceIds.h"

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() = default;

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()
