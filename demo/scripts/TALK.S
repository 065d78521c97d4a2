;; A conversation: speaker names, ruby, an embedded pause and click wait, a choice and a
;; click map. `koru --autoplay` reads it by itself.
@BG BG01,5
@SLEEP 300
>$0
「おはよう、#FRIEND。今日は[~はや]早いね」
>$1
「うん。[W 600]ちょっと考えごとをしていて……[=]でも、もう大丈夫。小川の音を聞いていたらね、気持ちが軽くなったんだ」
>$0
「それなら散歩に行こうよ。川沿いと丘の上、どっちがいい？」
@SELECT
{
<川沿いを歩く
!V20=1
<丘の上へ登る
!V20=2
}
>$1
「じゃあ、地図で行き先を決めよう」
@CLICKMAP PARK
{
<橋
!V21=1
<森
!V21=2
}
@BG BG01,5
@SLEEP 300
>$0
「決まりだね。行こう！」
@CALL SOUNDS:SHOW
;; Naming the hero: nothing may be saved or loaded meanwhile.
@SAVECTRL 2
>$1
「そういえば、きみの名前をちゃんと聞いていなかったね」
@SETNAME
@SAVECTRL 0
>$1
「＄０、いい名前だね。これからもよろしく」
>$0
「こちらこそ。……さて、今日はここまで」
;; The pick screens (PICK.S).
@CALL PICK
;; The album (GALLERY.S) is offered next; it comes back to the label below. It is reached by a
;; jump: a replayed scene ends at call depth 1, so the viewer runs at depth 0.
@JMP GALLERY
:AFTER_ALBUM
;; The ending (ENDING.S) is offered last.
@CALL ENDING
;; The end of the demo asks before it closes; declined, the title screen comes.
@EXITGAME
@JMP STITLE
