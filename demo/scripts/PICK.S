;; The pick screens: the friend picks who comes along on the select screen (V32), then the town
;; map offers the places whose V(800 + n) is set; the place picked is called, and the story goes
;; on here once its scene has returned. Each place lights its entry on the status screen (F30-F34)
;; and counts in V33. The map's event buttons are left out (F26).
>$1
「だれを誘おうか」
@MAP CHOOSE
!F26=1
!V801=1
!V802=1
!V803=1
!V804=1
@IF V32=1 !V805=1
>$0
「町の地図を見てみよう。どこへ行く？」
@MAP TOWN
@BG BG02,5
@SLEEP 300
>$1
「いい所だったね」
@RETURN
:STATION
!F30=1
!V33=V33+1
@BG BG01,5
>$0
「駅に着いた。電車の音がする」
@RETURN
:BAKERY
!F31=1
!V33=V33+1
@BG BG01,5
>$0
「パン屋さんだ。いいにおい」
@RETURN
:LIBRARY
!F32=1
!V33=V33+1
@BG BG01,5
>$0
「図書館は静かだね」
@RETURN
:HARBOUR
!F33=1
!V33=V33+1
@BG BG02,5
>$0
「港だ。船が見える」
@RETURN
:SHRINE
!F34=1
!V33=V33+1
@BG BG02,5
>$0
「神社でお参りしよう」
@RETURN
