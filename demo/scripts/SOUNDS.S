;; The demo's sounds. Called once at the start: the music begins (it loops from its loop point
;; after the two-bar introduction) with the river as a looping effect, lowered to 7/10 while a
;; voice speaks.
!S2=3
@MUSIC 1
@SELOOP RIVER
@RETURN
;; The sound scene at the end of the walk: voices (one inside the text), waits for a voice and
;; for an effect, effects, two multi sounds, an effect fade, a movie that a click stops, the
;; music fading out and the river stopped.
:SHOW
@BG BG01,5
@SLEEP 300
>$0
[CV A01]「川の音が聞こえるね」
@UNTIL CV
@CV B01
>$1
「うん。ずっと聞いていたいな」
@SE CHIME
@UNTIL SE
>$0
「[SE KNOCK]あれ、誰か来たみたい。[U SE]……気のせいかな」
@MULTI A02
@MULTI KNOCK
@SLEEP 1000
@SE CHIME
@SLEEP 400
@SEFO
@XFADE M02
@ANIM OPENING.MPG
@MUSIC -30
@SLEEP 1000
@SEOFF
>$1
「[CV B01]夜になったね。また明日」
@RETURN
