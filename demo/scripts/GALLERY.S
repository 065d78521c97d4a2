;; The end of the story offers the gallery. The story has reached the scene it replays, so that
;; scene's flag is set; the pictures shown so far are already marked in the global file.
!E10=1
@GRA_ENTRY PANORAMA
>$0
「そうだ、アルバムを見ていく？」
@SELECT
{
<アルバムを見る
;; As on a title screen: no game runs while the gallery is open (S1 0). Closing it bars
;; saving; the story then takes the game up again.
!S1=0
@VIEWER 1
!S1=1
@SAVECTRL 0
<また今度
!V30=0
}
@JMP TALK:AFTER_ALBUM
