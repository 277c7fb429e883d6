/* Added to the linker's own script (INSERT): the unwind tables of every
   object but crtbegin.o, which registers its own, and crtend.o, which ends
   them, are dropped. See cmake/ShippedPrograms.cmake. */
SECTIONS
{
  /DISCARD/ : { EXCLUDE_FILE(*crtbegin.o *crtend.o) *(.eh_frame) }
}
INSERT BEFORE .eh_frame;
