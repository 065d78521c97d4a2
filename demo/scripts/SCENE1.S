;; The first scene: a little arithmetic, a jump over a line, then the story waits.
!V6=V1*V2+V5
@GO DONE
!V6=0
:DONE
#HEROは目を覚ました。
>$0
春の朝、物語が始まる。
@END
