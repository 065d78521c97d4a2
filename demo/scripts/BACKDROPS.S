;; Backgrounds and the families of transitions. Every step waits by the clock, so a headless
;; run moves on by itself.
;; A plain picture, faded in from black (type 1: eight frames).
@BG BG01,1
@SLEEP 300
;; A background set: the evening picture with a lamp and a cat over it (type 2).
@BG #HOUSE_EVENING,2
@SLEEP 300
;; A colour ("S" and red, green, blue), in a timed fade of 300 ms.
@BG S48C,300
@SLEEP 300
;; Rule wipes through generated patterns: rows from both edges (15), diagonal bands (5).
@BG BG01,15
@SLEEP 200
@MAKE_MASK 8
@BG BG02,5
@SLEEP 200
;; A rule picture: loaded for type 6, then as the wipe of MFADE over the screen captured by
;; the background change without a transition.
@MASK RULE_SPIRAL
@BG BG01,6
@SLEEP 200
@BG BG02,0
@MFADE 500,RULE_SPIRAL
@SLEEP 200
;; Strips of columns, then the iris.
@BG BG01,11
@SLEEP 200
@BG BG02,17
@SLEEP 300
@RETURN
