;; The demo's ending, called just before the game's end. Declined, the story goes back there.
;; Watched: a staff roll over two backgrounds that cross-fade, its music played once, its empty
;; lines leaving gaps; then the game is cleared (E999) and held on GAMECLR until the player
;; loads a game or returns to the title. Once cleared, a click speeds the roll up.
>$0
「最後に、エンディングを見ていく？」
@SELECT
{
<エンディングを見る
!V22=1
<このまま終わる
!V22=0
}
@IF V22=0 @RETURN
;; Nothing is saved from here on: the roll and the cleared game are no place to resume.
@SAVECTRL 1
@ROLLMODE 1,640,1500,40
@BG ROLL_DUSK
@MUSIC 1
ＫＯＲＵ　デモ

― スタッフ ―

脚本　　デモ制作班
背景　　コードで描いた空
音楽　　コードで奏でた曲
文字　　エンジンのフォントセット

@BG ROLL_NIGHT
― エンジン ―

ＫＯＲＵ

スクリプト　絵と文字　音と動画
セーブとロード　バックログ

ご覧いただき、ありがとうございました



@ROLLMODE 0
@BG BG02,5
@SLEEP 300
>$1
「また遊びにきてね」
@GAMECLR
