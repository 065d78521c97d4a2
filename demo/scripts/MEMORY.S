;; A scene the gallery replays (S1 is 2 while it runs); its end returns to the gallery.
@BG BG01,5
>$1
「……あの日も、こんなふうに小川の音を聞いていたんだ」
>$0
「覚えてるよ。ずっと前のことなのに、昨日みたいだね」
@END
