;; The first scene: a little arithmetic, a jump over a line, the picture show of the scene
;; scripts, then the conversation. S1 = 1: a game is running, so the system menu, the quick
;; save and the other quick keys are offered.
!S1=1
;; A game has been started: the title screen offers つづきから from now on.
!E11=1
;; The caption of saves made from here on.
@TITLE 第一話　春の朝
!V6=V1*V2+V5
@GO DONE
!V6=0
:DONE
@CALL BACKDROPS
@CALL PEOPLE
@CALL THINGS
#HEROは目を覚ました。春の朝、物語が始まる。
@JMP TALK
