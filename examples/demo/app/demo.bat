@echo off
echo Anzhuang demo application
pause
