;; Standing sprites: the arranged layout with a composite sprite, the background changed under
;; them, then the free layout with zoom and alpha, and blocking movements.
@BG BG01,1
@SLEEP 100
@SPR CHR02,#HINATA_SMILE,CHR02,1
@SLEEP 300
@BGKEEP BG02,1
@SLEEP 200
@CLRS 1
@SLEEP 100
;; One by one in the free layout, each at its own place: the first see-through, the second
;; larger.
@DEL_CHAR -1
@CHAR 0,CHR01,360,0
@CHAR 1,CHR02,940,30
@ZOOM_SPR 1,115
@TRANS_SPR 0,140
@UPDATE 1
@SLEEP 300
;; The first walks to the middle, then leaves to the right, fading (the script waits inside
;; each movement).
@MOV_SPR 0,480,600,0
@SLEEP 100
@OUT_SPR 0,320,1400,0
@SLEEP 200
@RETURN
