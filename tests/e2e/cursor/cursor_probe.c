/* Prints what the X server shows as the mouse pointer: its size, hot spot
 * and a checksum of its pixels, one line. Two pointers that look alike give
 * the same line. Windows programs under Wine set the X pointer of the window
 * under the mouse, so this tells the hourglass from the arrow.
 *   cursor_probe            (DISPLAY chooses the server) */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) return 3;
  unsigned long sum = 0;
  for (unsigned long i = 0; i < (unsigned long)image->width * image->height; ++i)
    sum = sum * 31 + (image->pixels[i] & 0xFFFFFFFFul);
  printf("%ux%u+%u+%u %lx\n", image->width, image->height, image->xhot, image->yhot, sum);
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
