; STACK.COM: BDOS calls, BIOS calls and interrupts with the stack in each
; of the program's four slots and at their edges, as CP/M programs keep it
; inside their own image. One line a stack: "stack 0200 bdos bios int ok".
        org 0x0100
        jp Main
        defs 0x0200-$,0         ; the stack at 0x0200 grows down into here
        include 'cpm.inc'
        include 'screen.inc'
Main:
        ld (OldSp),sp
        ld hl,Stacks
m_next:
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld a,d
        or e
        jr z,m_end
        ld (Next),hl
        ex de,hl
        ld sp,hl
        ld hl,0x5AA5            ; a mark that must survive on the stack
        push hl
        call Try
        pop hl
        ld de,0x5AA5
        or a
        sbc hl,de
        ld de,Bad
        call nz,Print
        call Crlf
        ld sp,(OldSp)
        ld hl,(Next)
        jr m_next
m_end:
        ld sp,(OldSp)
        jp SaveScreen

; Try: a BDOS string, BIOS console calls and 40 interrupts taken while
; halted, all on the stack set by the caller.
Try:
        ld de,LStack
        call Print
        ld hl,4                 ; the stack as it was set (the mark and
        add hl,sp               ; the return address are on it)
        call Hex16
        ld de,LBdos             ; function 9
        call Print
        ld c,' '                ; BIOS CONOUT, found through 0x0001
        ld a,9
        call Bios
        ld c,'b'
        ld a,9
        call Bios
        ld a,3                  ; CONST: nothing typed
        call Bios
        or a
        ld c,'i'
        jr z,t_const
        ld c,'?'
t_const:
        ld a,9
        call Bios
        ld c,'o'
        ld a,9
        call Bios
        ld c,'s'
        ld a,9
        call Bios
        ei
        ld b,40                 ; timer and other interrupts
t_halt:
        halt
        djnz t_halt
        ld de,LInt
        jp Print

Stacks:         defw 0x0200,0x4000,0x7FF0,0xBFF0,0xC000,0xC002,0xFD00,0
LStack:         defm "stack $"
LBdos:          defm " bdos$"
LInt:           defm " int ok$"
Bad:            defm " lost the mark$"
OldSp:          defw 0
Next:           defw 0
