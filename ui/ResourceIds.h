#pragma once
// Ids of the executable's resources and of the main window's controls.

constexpr unsigned IDR_MAINFRAME = 128;   // the application icon
constexpr unsigned IDS_ABOUTBOX = 101;
constexpr unsigned IDD_ABOUTBOX = 100;
constexpr unsigned IDD_QUORVANE_DIALOG = 102;
constexpr unsigned IDM_ABOUTBOX = 0x0010; // the window menu's About command
// The window menu's start options; system command ids keep their four low bits clear.
constexpr unsigned IDS_PLAYONSTART = 103;
constexpr unsigned IDS_STARTWITHDESKTOP = 104;
constexpr unsigned IDM_PLAYONSTART = 0x0020;
constexpr unsigned IDM_STARTWITHDESKTOP = 0x0030;
constexpr unsigned IDS_FOLLOWSCHEDULE = 105;
constexpr unsigned IDM_FOLLOWSCHEDULE = 0x0040;
constexpr unsigned IDS_SCHEDULE = 106;
constexpr unsigned IDM_SCHEDULE = 0x0050;
// The schedule's dialogs: the week's blocks, and one block.
constexpr unsigned IDD_SCHEDULE = 110;
constexpr unsigned IDD_SCHEDULE_BLOCK = 111;

constexpr int IDC_CHANNEL_LIST = 1001;
constexpr int IDC_PLAY = 1004;
constexpr int IDC_PAUSE = 1005;
constexpr int IDC_STOP = 1006;
constexpr int IDC_PREVIOUS = 1007;
constexpr int IDC_NEXT = 1008;
constexpr int IDC_LOGIN = 1009;
constexpr int IDC_REMEMBER = 1010;
constexpr int IDC_PASSWORD = 1011;
constexpr int IDC_LOGIN_CAPTION = 1012;
constexpr int IDC_PASSWORD_CAPTION = 1013;
constexpr int IDC_VOLUME = 1014;
constexpr int IDC_VOLUME_CAPTION = 1015;
constexpr int IDC_VOLUME_VALUE = 1016;

// The schedule's dialog.
constexpr int IDC_SCHEDULE_CAPTION = 1020;
constexpr int IDC_SCHEDULE_LIST = 1021;
constexpr int IDC_SCHEDULE_ADD = 1022;
constexpr int IDC_SCHEDULE_EDIT = 1023;
constexpr int IDC_SCHEDULE_REMOVE = 1024;
constexpr int IDC_SCHEDULE_NEXT = 1025;
// The block's dialog; the weekdays' boxes run from Monday to Sunday.
constexpr int IDC_BLOCK_DAYS_CAPTION = 1030;
constexpr int IDC_BLOCK_MONDAY = 1031;
constexpr int IDC_BLOCK_START_CAPTION = 1040;
constexpr int IDC_BLOCK_START = 1041;
constexpr int IDC_BLOCK_END_CAPTION = 1042;
constexpr int IDC_BLOCK_END = 1043;
constexpr int IDC_BLOCK_MIDNIGHT_NOTE = 1044;
constexpr int IDC_BLOCK_CHANNEL_CAPTION = 1045;
constexpr int IDC_BLOCK_CHANNEL = 1046;
constexpr int IDC_BLOCK_VOLUME_CAPTION = 1047;
constexpr int IDC_BLOCK_VOLUME = 1048;

constexpr int IDB_LOGO = 139;
constexpr int IDB_FACE_PLAY = 159;     // faces 159..163: play, pause, stop, previous, next
constexpr int IDB_FACE_PLAYING = 164;
