; CAVE.COM: a small text adventure for CP/M 2.2, written for p16 and free
; for any use (public domain). Find the lamp, the key and the gold, and
; bring the gold back to the clearing. SAVE and LOAD keep a game in
; CAVE.SAV on the current drive.
;
; It uses the console (read console buffer, print string, console output)
; and the files (delete, make, write, open, read, close).
        org 0x0100
        jp Main
        include 'cpm.inc'

NROOMS:         equ 7
NITEMS:         equ 3
CARRIED:        equ 0xFE
NOWHERE:        equ 0xFF
NOEXIT:         equ 0xFF
R_CLEARING:     equ 0
R_MOUTH:        equ 1
R_TUNNEL:       equ 2
R_LAKE:         equ 3
R_DOOR:         equ 4
R_HUT:          equ 5
R_VAULT:        equ 6
I_LAMP:         equ 0
I_KEY:          equ 1
I_GOLD:         equ 2

Main:
        ld de,Title
        call Print
        call Describe
Turn:
        ld de,PromptText
        call Print
        ld de,Line
        ld c,10
        call BDOS
        call Crlf
        call Parse
        ld a,(Verb)
        cp ' '
        jr z,Turn               ; an empty line
        ld hl,Verbs
t_find:
        ld a,(hl)
        or a
        jr z,t_unknown
        push hl
        ld de,Verb
        ld b,8
        call SameWord
        pop hl
        jr z,t_found
        ld bc,10
        add hl,bc
        jr t_find
t_found:
        ld bc,8
        add hl,bc
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ld de,Turn              ; every command returns to the next turn
        push de
        jp (hl)
t_unknown:
        ld de,NoVerb
        call Print
        jr Turn

; SameWord: Z when the B characters at HL and DE are the same.
SameWord:
        ld a,(de)
        cp (hl)
        ret nz
        inc hl
        inc de
        djnz SameWord
        ret

; Parse: the line's first two words, upper-cased and padded to 8, into
; Verb and Noun.
Parse:
        ld hl,Line+2
        ld a,(Line+1)
        ld e,a
        ld d,0
        add hl,de
        ld (hl),0               ; the line ends with a zero
        ld hl,Line+2
        ld de,Verb
        call pa_word
        ld de,Noun
pa_word:
        push hl                 ; the word at HL into the 8 bytes at DE
        ld h,d
        ld l,e
        ld b,8
pa_blank:
        ld (hl),' '
        inc hl
        djnz pa_blank
        pop hl
pa_skip:
        ld a,(hl)
        cp ' '
        jr nz,pa_take
        inc hl
        jr pa_skip
pa_take:
        ld b,8
pa_char:
        ld a,(hl)
        or a
        ret z
        cp ' '
        ret z
        inc hl
        cp 'a'
        jr c,pa_upper
        cp 'z'+1
        jr nc,pa_upper
        sub 0x20
pa_upper:
        inc b                   ; only the first 8 characters count
        dec b
        jr z,pa_char
        ld (de),a
        inc de
        dec b
        jr pa_char

; ------------------------------------------------------------ rooms

; RoomPtr: HL = the table entry of the current room.
RoomPtr:
        ld a,(Room)
        add a,a
        add a,a
        add a,a
        ld l,a
        ld h,0
        ld de,Rooms
        add hl,de
        ret

; Dark: Z when the room is dark and no lamp is carried.
Dark:
        ld a,(Room)
        cp R_TUNNEL
        jr z,d_lamp
        or 1                    ; NZ: light
        ret
d_lamp:
        ld a,(Where+I_LAMP)
        cp CARRIED
        jr z,d_light
        xor a
        ret
d_light:
        or 1
        ret

; Describe: the room, its way out and what lies in it.
Describe:
        call Dark
        jr nz,ds_light
        ld de,DarkText
        jp Print
ds_light:
        call RoomPtr
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        push hl
        call Print              ; the name
        call Crlf
        pop hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        call Print              ; the description
        call Crlf
        ld a,(Room)
        cp R_DOOR
        jr nz,ds_items
        ld de,DoorShut
        ld a,(DoorOpen)
        or a
        jr z,ds_door
        ld de,DoorIsOpen
ds_door:
        call Print
ds_items:
        ld b,0
ds_item:
        ld a,b
        cp NITEMS
        ret z
        ld hl,Where
        ld e,b
        ld d,0
        add hl,de
        ld a,(Room)
        cp (hl)
        jr nz,ds_next
        push bc
        ld de,YouSee
        call Print
        pop bc
        push bc
        ld a,b
        call ItemText
        call Print
        call Crlf
        pop bc
ds_next:
        inc b
        jr ds_item

; ItemText: DE = the description of item A.
ItemText:
        ld hl,ItemTexts
        add a,a
        ld e,a
        ld d,0
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        ret

; ------------------------------------------------------------ commands

GoNorth:
        ld b,0
        jr Go
GoSouth:
        ld b,1
        jr Go
GoEast:
        ld b,2
        jr Go
GoWest:
        ld b,3
Go:
        call Moved
        call Dark
        jr nz,g_light
        ld a,b                  ; in the dark only the way back is found
        cp 1
        jr z,g_light
        ld de,Stumble
        jp Print
g_light:
        call RoomPtr
        ld de,4
        add hl,de
        ld e,b
        add hl,de
        ld a,(hl)
        cp NOEXIT
        jr nz,g_exit
        ld de,NoWay
        jp Print
g_exit:
        cp R_VAULT              ; through the iron door only when it is open
        jr nz,g_enter
        ld c,a
        ld a,(DoorOpen)
        or a
        ld a,c
        jr nz,g_enter
        ld de,DoorShut
        jp Print
g_enter:
        ld (Room),a
        jp Describe

Look:
        jp Describe

Take:
        call NounItem
        ret c
        ld hl,Where
        ld e,a
        ld d,0
        add hl,de
        ld a,(hl)
        cp CARRIED
        ld de,HaveIt
        jp z,Print
        ld c,a
        ld a,(Room)
        cp c
        ld de,NotHere
        jp nz,Print
        call Dark
        ld de,DarkText
        jp z,Print
        ld (hl),CARRIED
        call Moved
        ld de,Taken
        jp Print

Drop:
        call NounItem
        ret c
        ld hl,Where
        ld e,a
        ld d,0
        add hl,de
        ld a,(hl)
        cp CARRIED
        ld de,NotCarried
        jp nz,Print
        ld a,(Room)
        ld (hl),a
        call Moved
        ld de,Dropped
        call Print
        ld a,(Room)             ; the gold in the clearing: won
        cp R_CLEARING
        ret nz
        ld a,(Where+I_GOLD)
        cp R_CLEARING
        ret nz
        ld de,Won
        call Print
        ld hl,(Moves)
        call PrintDec
        ld de,WonMoves
        call Print
        rst 0

; NounItem: A = the item the noun names; carry (and a message) for none.
NounItem:
        ld hl,ItemNames
        ld c,0
ni_next:
        ld a,c
        cp NITEMS
        jr z,ni_none
        push hl
        ld de,Noun
        ld b,8
        call SameWord
        pop hl
        ld a,c
        ret z
        ld de,8
        add hl,de
        inc c
        jr ni_next
ni_none:
        ld de,NoSuchThing
        call Print
        scf
        ret

Inventory:
        ld de,Carrying
        call Print
        ld b,0
        ld c,0                  ; things listed
inv_item:
        ld a,b
        cp NITEMS
        jr z,inv_end
        ld hl,Where
        ld e,b
        ld d,0
        add hl,de
        ld a,(hl)
        cp CARRIED
        jr nz,inv_next
        inc c
        push bc
        ld de,Indent
        call Print
        pop bc
        push bc
        ld a,b
        call ItemText
        call Print
        call Crlf
        pop bc
inv_next:
        inc b
        jr inv_item
inv_end:
        ld a,c
        or a
        ret nz
        ld de,Nothing
        jp Print

Open:
        ld a,(Room)
        cp R_DOOR
        ld de,NothingToOpen
        jp nz,Print
        ld a,(DoorOpen)
        or a
        ld de,AlreadyOpen
        jp nz,Print
        ld a,(Where+I_KEY)
        cp CARRIED
        ld de,NeedKey
        jp nz,Print
        ld a,1
        ld (DoorOpen),a
        call Moved
        ld de,Unlocked
        jp Print

Score:
        ld de,MovesText
        call Print
        ld hl,(Moves)
        call PrintDec
        jp Crlf

Help:
        ld de,HelpText
        jp Print

Quit:
        ld de,Bye
        call Print
        rst 0

; Save: the state in CAVE.SAV (one record).
Save:
        call SaveFcb
        ld de,SaveFile
        ld c,19                 ; delete (there may be none)
        call BDOS
        ld de,SaveFile
        ld c,22                 ; make
        call BDOS
        inc a
        jr z,sv_fail
        ld hl,0x0080
        ld de,0x0081
        ld bc,127
        ld (hl),0x1A
        ldir
        ld hl,State
        ld de,0x0080
        ld bc,StateEnd-State
        ldir
        ld de,SaveFile
        ld c,21                 ; write sequential
        call BDOS
        or a
        jr nz,sv_fail
        ld de,SaveFile
        ld c,16                 ; close
        call BDOS
        inc a
        jr z,sv_fail
        ld de,Saved
        jp Print
sv_fail:
        ld de,NotSaved
        jp Print

Load:
        call SaveFcb
        ld de,SaveFile
        ld c,15                 ; open
        call BDOS
        inc a
        ld de,NoSave
        jp z,Print
        ld de,SaveFile
        ld c,20                 ; read sequential
        call BDOS
        or a
        ld de,NoSave
        jp nz,Print
        ld hl,0x0080            ; a game of this program?
        ld de,State
        ld b,4
        call SameWord
        ld de,NoSave
        jp nz,Print
        ld hl,0x0080
        ld de,State
        ld bc,StateEnd-State
        ldir
        ld de,SaveFile
        ld c,16
        call BDOS
        ld de,Loaded
        call Print
        jp Describe

; SaveFcb: CAVE.SAV on the current drive, at its start.
SaveFcb:
        ld hl,SaveFile+12
        ld b,24
sf_zero:
        ld (hl),0
        inc hl
        djnz sf_zero
        ret

; Moved: one move more. Keeps BC.
Moved:
        ld hl,(Moves)
        inc hl
        ld (Moves),hl
        ret

; PrintDec: HL in decimal.
PrintDec:
        ld b,0                  ; digits pushed
        ld c,10
pd_div:
        push bc                 ; HL = HL / 10, A = the remainder
        xor a
        ld b,16
pd_bit:
        add hl,hl
        rla
        cp c
        jr c,pd_next
        sub c
        inc l
pd_next:
        djnz pd_bit
        pop bc
        push af
        inc b
        ld a,h
        or l
        jr nz,pd_div
pd_out:
        pop af
        add a,'0'
        call PutC
        djnz pd_out
        ret

; ------------------------------------------------------------ data

Verbs:
        defm "N       "
        defw GoNorth
        defm "NORTH   "
        defw GoNorth
        defm "S       "
        defw GoSouth
        defm "SOUTH   "
        defw GoSouth
        defm "E       "
        defw GoEast
        defm "EAST    "
        defw GoEast
        defm "W       "
        defw GoWest
        defm "WEST    "
        defw GoWest
        defm "L       "
        defw Look
        defm "LOOK    "
        defw Look
        defm "TAKE    "
        defw Take
        defm "GET     "
        defw Take
        defm "DROP    "
        defw Drop
        defm "I       "
        defw Inventory
        defm "INV     "
        defw Inventory
        defm "OPEN    "
        defw Open
        defm "UNLOCK  "
        defw Open
        defm "SCORE   "
        defw Score
        defm "SAVE    "
        defw Save
        defm "LOAD    "
        defw Load
        defm "HELP    "
        defw Help
        defm "Q       "
        defw Quit
        defm "QUIT    "
        defw Quit
        defb 0

; Rooms: name, description, then the rooms north, south, east and west.
Rooms:
        defw NClearing,DClearing
        defb R_MOUTH,NOEXIT,R_HUT,NOEXIT
        defw NMouth,DMouth
        defb R_TUNNEL,R_CLEARING,NOEXIT,NOEXIT
        defw NTunnel,DTunnel
        defb NOEXIT,R_MOUTH,R_LAKE,R_DOOR
        defw NLake,DLake
        defb NOEXIT,NOEXIT,NOEXIT,R_TUNNEL
        defw NDoor,DDoor
        defb R_VAULT,NOEXIT,R_TUNNEL,NOEXIT
        defw NHut,DHut
        defb NOEXIT,NOEXIT,NOEXIT,R_CLEARING
        defw NVault,DVault
        defb NOEXIT,R_DOOR,NOEXIT,NOEXIT

NClearing:      defm "Forest clearing$"
DClearing:      defm "Sunlight falls on soft grass. A path leads north to a cave;",13,10
                defm "a hut stands to the east.$"
NMouth:         defm "Mouth of the cave$"
DMouth:         defm "Cold air breathes out of a tunnel to the north. The clearing",13,10
                defm "is south.$"
NTunnel:        defm "Tunnel$"
DTunnel:        defm "A dripping tunnel. Passages lead east and west; daylight is",13,10
                defm "south.$"
NLake:          defm "Underground lake$"
DLake:          defm "Black water laps at a narrow beach. The only way is west.$"
NDoor:          defm "Iron door$"
DDoor:          defm "The tunnel ends at a great iron door to the north. The way",13,10
                defm "back is east.$"
NHut:           defm "Hut$"
DHut:           defm "An empty hut that smells of old wood. The door is west.$"
NVault:         defm "Vault$"
DVault:         defm "A small vault cut into the rock. The door is south.$"

ItemNames:      defm "LAMP    KEY     GOLD    "
ItemTexts:      defw TLamp,TKey,TGold
TLamp:          defm "a brass lamp$"
TKey:           defm "a rusty key$"
TGold:          defm "a bag of gold$"

Title:          defm 12,"CAVE - a small adventure. HELP lists the commands.",13,10,13,10,"$"
PromptText:     defm "> $"
HelpText:       defm "N S E W to walk, LOOK, TAKE and DROP things, INV, OPEN,",13,10
                defm "SCORE, SAVE and LOAD a game, QUIT. Bring the gold to the clearing.",13,10,"$"
NoVerb:         defm "I do not know that word.",13,10,"$"
NoWay:          defm "You cannot go that way.",13,10,"$"
DarkText:       defm "It is pitch dark here.",13,10,"$"
Stumble:        defm "You stumble about in the dark and find no way.",13,10,"$"
DoorShut:       defm "The iron door is shut and locked.",13,10,"$"
DoorIsOpen:     defm "The iron door stands open.",13,10,"$"
YouSee:         defm "You see $"
NoSuchThing:    defm "There is no such thing here.",13,10,"$"
HaveIt:         defm "You have it already.",13,10,"$"
NotHere:        defm "It is not here.",13,10,"$"
Taken:          defm "Taken.",13,10,"$"
NotCarried:     defm "You do not have it.",13,10,"$"
Dropped:        defm "Dropped.",13,10,"$"
Carrying:       defm "You carry:",13,10,"$"
Indent:         defm "  $"
Nothing:        defm "  nothing.",13,10,"$"
NothingToOpen:  defm "There is nothing to open here.",13,10,"$"
AlreadyOpen:    defm "It is open already.",13,10,"$"
NeedKey:        defm "It is locked, and you have no key.",13,10,"$"
Unlocked:       defm "The key turns. The iron door swings open.",13,10,"$"
MovesText:      defm "Moves: $"
Won:            defm "The gold shines in the sun. You have won in $"
WonMoves:       defm " moves!",13,10,"$"
Bye:            defm "Goodbye.",13,10,"$"
Saved:          defm "The game is saved in CAVE.SAV.",13,10,"$"
NotSaved:       defm "The game could not be saved.",13,10,"$"
NoSave:         defm "There is no saved game.",13,10,"$"
Loaded:         defm "The saved game goes on.",13,10,"$"

SaveFile:       defb 0
                defm "CAVE    SAV"
                defs 24

; The state of a game, as CAVE.SAV keeps it.
State:          defm "CAVE"
Room:           defb R_CLEARING
Where:          defb R_HUT,R_LAKE,R_VAULT
DoorOpen:       defb 0
Moves:          defw 0
StateEnd:

Verb:           defs 8
Noun:           defs 8
Line:           defb 60,0
                defs 61
