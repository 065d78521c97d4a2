#RULE_VIEWER
;; The demo's gallery: a page of pictures, a page of scenes to replay, the music room and the
;; character viewer. The page tabs along the top come from page 0 and stand on every page.
:VIEW_0
{
M1:40,24,220,74
M2:240,24,420,74
M3:440,24,620,74
M4:640,24,820,74
}
;; Pictures: each entry has its thumbnail first. The panorama scrolls ("←": left to right).
:VIEW_1
{
TYPE:0
GRA:VIEW_CG,VIEW_CG_LIT
PLATE:VIEW_PLATE
THM_SIZE:240,135
PER_NUM:VIEW_DIGITS
PER_POS:1088,106
1:100,160
2:400,160
3:700,160
EXIT:1120,640,1240,690
SET:1
}
{
1:TH_BG01,BG01
2:TH_BG02,BG02,#HOUSE_EVENING
3:TH_PANORAMA,PANORAMA←
}
;; Scenes: flag E10, the scene's script, its caption and thumbnail.
:VIEW_2
{
TYPE:1
GRA:VIEW_SCENE,VIEW_SCENE_LIT
PLATE:VIEW_PLATE
THM_SIZE:240,135
CAPTION:110,340
1:100,160
EXIT:1120,640,1240,690
SET:1
}
{
1:10,MEMORY,小川のほとりで,TH_BG01
}
;; The music room: one track.
:VIEW_3
{
TYPE:3
GRA:VIEW_MUSIC,VIEW_MUSIC_LIT
THM_SIZE:240,135
1:100,160
PLAY:100,400,240,450
PAUSE:260,400,400,450
NEXT:420,400,560,450
PREV:580,400,720,450
EXIT:1120,640,1240,690
SET:1
}
{
}
;; The character viewer: the sprite name is character + costume + expression ("#HINATA",
;; "#HINATA_SMILE" of the sprite sets), over the two backgrounds.
:VIEW_4
{
TYPE:4
GRA:朝,BG01,夕方,BG02
CHARA:ひなた,#HINATA
SEL_X:40,80,330,40
SEL_Y:440,50
HIDE:1120,580,1240,630
EXIT:1120,640,1240,690
SET:1
}
{
BODY:普段着,
FACE:ふつう,,笑顔,_SMILE
}
