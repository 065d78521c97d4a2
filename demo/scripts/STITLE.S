;; The title screen: the engine comes here for タイトルへ戻る, and the story after a declined
;; question at its end. No game runs here (S1 0, so the popup menu and the quick keys rest) and
;; nothing can be saved (SAVECTRL 1); loading stays open.
!S1=0
@SAVECTRL 1
;; Whatever the story left playing or standing goes.
@MUSIC 0
@SEOFF
@DEL_CHAR -1
@OBJ_DEL -1
@FACE
@BG TITLE,2
;; The menu comes back after each screen it opens. つづきから is offered once a game has been
;; started (E11), ギャラリー once the story has reached the album (E10).
@LOOP
{
@SELECT
{
<はじめから
@GAMEINIT
@JMP _start
<(E11=1)つづきから
@LOAD 0
<設定
@CONFIG
<(E10=1)ギャラリー
@VIEWER 1
@SAVECTRL 1
<終了
;; Declined, the menu comes back.
@EXITGAME
}
}
