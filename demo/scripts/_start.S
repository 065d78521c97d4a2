;; The demo's start script: variables, a loop, calls, case blocks and a jump.
;; `koru --headless --trace` prints every record as it runs.
!V1=0
!V2=0
!V5=0
@LOOP V1<5
{
!V1=V1+1
@IF V1=3 !V2=V2+10
@CALL SUB:TWICE
}
;; SWITCH runs the first case whose condition holds.
@SWITCH
{
<(V2=10)十
!V3=1
<(V2>100)百
!V3=2
<その他
!V3=3
}
;; SELECT with a preset takes that case without asking.
@SELECT 2
{
<北へ行く
!V4=1
<南へ行く
!V4=2
}
@CALL SOUNDS
@JMP SCENE1
