/* Resource ids of the engine program: the menu commands of the game window
   and the names of the menus, the icon and the blank cursor. Shared by the
   resource script and the C++ code. */
#ifndef VASKOR_SHELL_RESOURCE_H
#define VASKOR_SHELL_RESOURCE_H

#define IDM_EXIT 40001
#define IDM_FULLSCREEN 40002
#define IDM_WINDOW 40003
#define IDM_ABOUT 40004
#define IDM_SPEED 40005
#define IDM_SOUND 40006
#define IDM_SAVE_SCREEN 40007
#define IDM_FORCED_SKIP 40008
#define IDM_SAVE 40009
#define IDM_LOAD 40010
#define IDM_SAVE_AS 40011
#define IDM_LOAD_BY_NAME 40012
#define IDM_READ_SKIP 40013
#define IDM_AUTO_PLAY 40014
#define IDM_BACKLOG 40015
#define IDM_TO_TITLE 40017
#define IDM_NANIDO_0 40018
#define IDM_NANIDO_4 40022
#define IDM_SPEED_0 40023
#define IDM_SPEED_3 40026
#define IDM_HELP 40028
#define IDM_TOPMOST 40029
#define IDM_CONFIG 40030
#define IDM_SCREEN_OPTIONS 40034
#define IDM_FONT 40035
#define IDM_ERROR_LOG 40037
#define IDM_VOICE 40038

#endif
