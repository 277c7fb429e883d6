@echo off
rem A component program run before the files are copied.
echo runtime>"%TEMP%\anz-demo-component.txt"
