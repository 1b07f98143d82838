<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CertificateWriter</name>
    <message>
        <source>Kelvara Certificates (*.kvc)</source>
        <translation>Kelvara Certificates (*.kvc)</translation>
    </message>
    <message>
        <source>无法创建文件 %1</source>
        <translation>Cannot create file %1</translation>
    </message>
    <message>
        <source>稳定性鉴定已创建</source>
        <translation>Stability Certification Created</translation>
    </message>
</context>
<context>
    <name>RunText</name>
    <message>
        <source>年</source>
        <translation>yr</translation>
    </message>
    <message>
        <source>月</source>
        <translation>mo</translation>
    </message>
    <message>
        <source>天</source>
        <translation>d</translation>
    </message>
    <message>
        <source>时</source>
        <translation>h</translation>
    </message>
    <message>
        <source>分</source>
        <translation>min</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>测试停止.</source>
        <translation>Testing Stopped.</translation>
    </message>
    <message>
        <source>测试开始于         </source>
        <translation>Testing started at    </translation>
    </message>
    <message>
        <source>测试结束于         </source>
        <translation>Testing ended at      </translation>
    </message>
    <message>
        <source>CPU 热负荷开始于       </source>
        <translation>CPU heat load started at    </translation>
    </message>
    <message>
        <source>CPU 热负荷结束于       </source>
        <translation>CPU heat load ended at      </translation>
    </message>
    <message>
        <source>发现故障开始于             </source>
        <translation>Troubleshooting started at    </translation>
    </message>
    <message>
        <source>发现故障结束于              </source>
        <translation>Troubleshooting ended at      </translation>
    </message>
    <message>
        <source>想要继续下个测试请按 下个             .</source>
        <translation>Press Next to go on to the next test.</translation>
    </message>
    <message>
        <source>否</source>
        <translation>none</translation>
    </message>
    <message>
        <source>外围设备测试:</source>
        <translation>Peripherals:</translation>
    </message>
    <message>
        <source> -外围设备测试    </source>
        <translation> -Peripherals test</translation>
    </message>
    <message>
        <source>缓存测试:</source>
        <translation>Cache:</translation>
    </message>
    <message>
        <source> -缓存测试  </source>
        <translation> -Cache test</translation>
    </message>
    <message>
        <source>快速分类:</source>
        <translation>Quick sort:</translation>
    </message>
    <message>
        <source> -快速分类测试  </source>
        <translation> -Quick sort test</translation>
    </message>
    <message>
        <source>浮点运算:</source>
        <translation>Floating pt:</translation>
    </message>
    <message>
        <source> -浮点运算测试  </source>
        <translation> -Floating point test</translation>
    </message>
    <message>
        <source>整数运算:</source>
        <translation>Integer:</translation>
    </message>
    <message>
        <source> -整数运算测试  </source>
        <translation> -Integer test</translation>
    </message>
    <message>
        <source>模块性测试:</source>
        <translation>Modular:</translation>
    </message>
    <message>
        <source> -模块性测试</source>
        <translation> -Modular arithmetic test</translation>
    </message>
    <message>
        <source> -内存测试  </source>
        <translation> -Memory test</translation>
    </message>
    <message>
        <source> -向量运算测试  </source>
        <translation> -Vector test</translation>
    </message>
    <message>
        <source> -显存测试  </source>
        <translation> -Video memory test</translation>
    </message>
    <message>
        <source> -显卡运算测试  </source>
        <translation> -GPU compute test</translation>
    </message>
    <message>
        <source>日志: %1; 运行继续, 不写日志</source>
        <translation>Journal: %1; the run goes on without it</translation>
    </message>
    <message>
        <source>上次运行没有结束: 它被中断了 (崩溃, 断电或重启).</source>
        <translation>The previous run did not end: it was interrupted (crash, power loss or reset).</translation>
    </message>
    <message>
        <source>  开始于:        %1 (模式 %2)</source>
        <translation>  started:      %1 (mode %2)</translation>
    </message>
    <message>
        <source>  最后记录:      %1 (%2), 运行了 %3</source>
        <translation>  last record:  %1 (%2), after %3</translation>
    </message>
    <message>
        <source>  最后得分: </source>
        <translation>  last scores: </translation>
    </message>
    <message>
        <source>%1 秒后仍未停止: %2</source>
        <translation>Not stopped after %1 s: %2</translation>
    </message>
    <message>
        <source>重放确认 (错误/次数): 此核心计算错误, </source>
        <translation>Replays (wrong/run): this core computes wrong, </translation>
    </message>
    <message>
        <source>重放确认 (错误/次数): 在出错的 CPU 上间歇出错, </source>
        <translation>Replays (wrong/run): intermittent on the failing CPU, </translation>
    </message>
    <message>
        <source>重放确认 (错误/次数): 不是此核心 (内存通路或程序), </source>
        <translation>Replays (wrong/run): not this core (memory path, or the program), </translation>
    </message>
    <message>
        <source>重放确认 (错误/次数): 未在另一个 CPU 上确认, </source>
        <translation>Replays (wrong/run): not confirmed on another CPU, </translation>
    </message>
    <message>
        <source>重放确认 (错误/次数): 已停止, </source>
        <translation>Replays (wrong/run): stopped, </translation>
    </message>
</context>
<context>
    <name>SensorText</name>
    <message>
        <source>在 Windows 上不读取</source>
        <translation>not read on Windows</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>%1 下没有 EDAC 内存控制器 (没有 ECC 内存, 或者没有为这块主板加载 EDAC 驱动)</source>
        <translation>no EDAC memory controller under %1 (no ECC memory, or no EDAC driver loaded for this board)</translation>
    </message>
    <message>
        <source>内存错误计数: 无 (%1)</source>
        <translation>memory error counters: none (%1)</translation>
    </message>
    <message>
        <source>内存控制器 %1: 已纠正 %2, 未纠正 %3</source>
        <translation>memory controller %1: corrected %2, uncorrected %3</translation>
    </message>
    <message>
        <source>  %1: 已纠正 %2, 未纠正 %3</source>
        <translation>  %1: corrected %2, uncorrected %3</translation>
    </message>
    <message>
        <source>  %1: 已纠正 %2</source>
        <translation>  %1: corrected %2</translation>
    </message>
    <message>
        <source>无法读取 %1</source>
        <translation>cannot read %1</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 中没有可用的值</source>
        <translation>&quot;%1&quot; holds no usable value</translation>
    </message>
    <message>
        <source>没有CPU温度传感器 (hwmon 芯片和温度区: %1)</source>
        <translation>no CPU temperature sensor (hwmon chips and thermal zones: %1)</translation>
    </message>
    <message>
        <source>没有可读的CPU温度传感器 (%1)</source>
        <translation>no readable CPU temperature sensor (%1)</translation>
    </message>
    <message>
        <source>%1 下没有 cpufreq 频率</source>
        <translation>no cpufreq clock under %1</translation>
    </message>
    <message>
        <source>没有可读的 cpufreq 频率 (%1)</source>
        <translation>no readable cpufreq clock (%1)</translation>
    </message>
    <message>
        <source>%1 下没有 thermal_throttle 计数</source>
        <translation>no thermal_throttle counters under %1</translation>
    </message>
    <message>
        <source>没有可读的 thermal_throttle 计数 (%1)</source>
        <translation>no readable thermal_throttle counter (%1)</translation>
    </message>
    <message>
        <source>读取内核日志需要 root 权限 (dmesg_restrict)</source>
        <translation>the kernel log needs root (dmesg_restrict)</translation>
    </message>
    <message>
        <source>%1 处没有内核日志</source>
        <translation>no kernel log at %1</translation>
    </message>
    <message>
        <source>无法读取内核日志 %1: %2</source>
        <translation>cannot read the kernel log %1: %2</translation>
    </message>
    <message>
        <source>机器检查: %1</source>
        <translation>machine checks: %1</translation>
    </message>
    <message>
        <source>内核日志中的机器检查: %1</source>
        <translation>machine checks in the kernel log: %1</translation>
    </message>
    <message>
        <source>  (读取内核日志失败: %1)</source>
        <translation>  (reading the kernel log failed: %1)</translation>
    </message>
    <message>
        <source>没有读取内核日志</source>
        <translation>the kernel log was not read</translation>
    </message>
    <message>
        <source>没有读到任何样本</source>
        <translation>no sample could be read</translation>
    </message>
    <message>
        <source>  (内核在读取记录之前覆盖了它们)</source>
        <translation>  (the kernel overwrote records before they could be read)</translation>
    </message>
    <message>
        <source>  内核记录的硬件错误 (%1)</source>
        <translation>  %1</translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>关于 Kelvara</source>
        <translation>About Kelvara</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>TCertificateViewForm</name>
    <message>
        <source>鉴定查看器</source>
        <translation>Certificate Viewer</translation>
    </message>
    <message>
        <source>制作此有效鉴定以供下载, 任何快照都可能是伪造的.</source>
        <translation>Offer this valid certificate for download: any screenshot may be forged.</translation>
    </message>
    <message>
        <source>此鉴定被核实为可信的</source>
        <translation>This certificate has been verified as genuine</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>无法查看鉴定 &quot;%1&quot;: 太短, 不是鉴定</source>
        <translation>Cannot view certificate &quot;%1&quot;: too short to be a certificate</translation>
    </message>
    <message>
        <source>无法打开文件 &quot;%1&quot;: %2</source>
        <translation>Cannot open file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法读取文件 &quot;%1&quot;: %2</source>
        <translation>Cannot read file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>错误!!</source>
        <translation>Error!!</translation>
    </message>
    <message>
        <source>此鉴定是伪造的!!</source>
        <translation>This Certificate is FAKE!!</translation>
    </message>
</context>
<context>
    <name>TChartForm</name>
    <message>
        <source>性能曲线</source>
        <translation>Performance Chart</translation>
    </message>
    <message>
        <source>保存为PNG</source>
        <translation>Save as PNG</translation>
    </message>
    <message>
        <source>时间 (秒)</source>
        <translation>time (s)</translation>
    </message>
    <message>
        <source>时间 (分)</source>
        <translation>time (min)</translation>
    </message>
    <message>
        <source>时间 (小时)</source>
        <translation>time (h)</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>temperature (°C)</translation>
    </message>
    <message>
        <source>频率 (MHz)</source>
        <translation>clock (MHz)</translation>
    </message>
    <message>
        <source>得分</source>
        <translation>score</translation>
    </message>
    <message>
        <source>尚无得分：每个测试在第一遍结束时得分，“达到CPU最大热负荷”模式不计分</source>
        <translation>no scores yet: each test scores at the end of its first pass, and the maximum heat load mode scores nothing</translation>
    </message>
    <message>
        <source>无传感器: %1</source>
        <translation>no sensors: %1</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>Cannot write file</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>PASSED</translation>
    </message>
    <message>
        <source>失败：故障</source>
        <translation>FAILED: fault</translation>
    </message>
    <message>
        <source>失败：计时错误</source>
        <translation>FAILED: timing error</translation>
    </message>
    <message>
        <source>停止：环境错误</source>
        <translation>STOPPED: environment error</translation>
    </message>
    <message>
        <source>中断，无故障</source>
        <translation>INTERRUPTED, no fault</translation>
    </message>
    <message>
        <source>%1，%2 开始</source>
        <translation>%1, started %2</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>故障</source>
        <translation>fault</translation>
    </message>
</context>
<context>
    <name>TCreateCertificateForm</name>
    <message>
        <source>创建一个鉴定</source>
        <translation>Create a Certificate</translation>
    </message>
    <message>
        <source>你的名字:</source>
        <translation>Your name:</translation>
    </message>
    <message>
        <source>公司:</source>
        <translation>Company:</translation>
    </message>
    <message>
        <source>CPU:</source>
        <translation>CPU:</translation>
    </message>
    <message>
        <source>CPU ID</source>
        <translation>CPU ID</translation>
    </message>
    <message>
        <source>厂商:</source>
        <translation>Vendor:</translation>
    </message>
    <message>
        <source>速度:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>主板:</source>
        <translation>Mainboard:</translation>
    </message>
    <message>
        <source>芯片组:</source>
        <translation>Chipset:</translation>
    </message>
    <message>
        <source>冷却:</source>
        <translation>Cooling:</translation>
    </message>
    <message>
        <source>内存:</source>
        <translation>Memory:</translation>
    </message>
    <message>
        <source>OS:</source>
        <translation>OS:</translation>
    </message>
    <message>
        <source>注释:</source>
        <translation>Comments:</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>创建</source>
        <translation>Create</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>未测试: 驱动器 %1 (%2) 未写入: %3</source>
        <translation>Not tested: drive %1 (%2) not written: %3</translation>
    </message>
    <message>
        <source>开始...</source>
        <translation>Starting...</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Testing</translation>
    </message>
    <message>
        <source>CPU 热负荷</source>
        <translation>CPU heat load</translation>
    </message>
    <message>
        <source>发现故障</source>
        <translation>Troubleshooting</translation>
    </message>
    <message>
        <source>停止...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source>关闭...</source>
        <translation>Closing...</translation>
    </message>
    <message>
        <source>等待操作</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>下个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>My thanks fly out to:</source>
        <translation>My thanks fly out to:</translation>
    </message>
    <message>
        <source> Mira Okafor, for the encryption components.</source>
        <translation> Mira Okafor, for the encryption components.</translation>
    </message>
    <message>
        <source> Tomas Reinholt, for the timing routines.</source>
        <translation> Tomas Reinholt, for the timing routines.</translation>
    </message>
    <message>
        <source> Ines Vardanyan, for the CPU and system information routines.</source>
        <translation> Ines Vardanyan, for the CPU and system information routines.</translation>
    </message>
    <message>
        <source> Kenji Hallberg, for his help with the beta testing.</source>
        <translation> Kenji Hallberg, for his help with the beta testing.</translation>
    </message>
    <message>
        <source> And to everyone else who have also beta tested this program.</source>
        <translation> And to everyone else who have also beta tested this program.</translation>
    </message>
    <message>
        <source>Kelvara is freeware, written in the author&apos;s spare time.</source>
        <translation>Kelvara is freeware, written in the author&apos;s spare time.</translation>
    </message>
    <message>
        <source>Kelvara Certificates (*.kvc)</source>
        <translation>Kelvara Certificates (*.kvc)</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>创建鉴定</source>
        <translation>Create Certificate</translation>
    </message>
    <message>
        <source>查看鉴定</source>
        <translation>View Certificate</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>文件关联</source>
        <translation>File Association</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>性能曲线</source>
        <translation>Performance Chart</translation>
    </message>
    <message>
        <source>内存错误计数</source>
        <translation>Memory Error Counters</translation>
    </message>
    <message>
        <source>内存控制器(EDAC)计数的已纠正和未纠正的内存错误:</source>
        <translation>Corrected and uncorrected memory errors counted by the memory controllers (EDAC):</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Topics</translation>
    </message>
    <message>
        <source>检查新版本</source>
        <translation>Check for a New Version</translation>
    </message>
    <message>
        <source>控制台</source>
        <translation>Console</translation>
    </message>
    <message>
        <source>性能监控</source>
        <translation>Performance Monitor</translation>
    </message>
    <message>
        <source>控制面板</source>
        <translation>Control Panel</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>普通测试</source>
        <translation>Normal test</translation>
    </message>
    <message>
        <source>达到CPU最大热负荷</source>
        <translation>Maximum CPU heat</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>使用此特征来测试你系统的稳定性</source>
        <translation>Use this feature to test the stability of your system</translation>
    </message>
    <message>
        <source>线程:</source>
        <translation>Threads</translation>
    </message>
    <message>
        <source>运行:</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>状态:</source>
        <translation>State</translation>
    </message>
    <message>
        <source>使用此特性来测试你系统的稳定性.</source>
        <translation>Use this feature to test the stability of your system.</translation>
    </message>
    <message>
        <source>使用此特性来达到CPU最大热负荷.</source>
        <translation>Use this feature to reach the maximum CPU heat load.</translation>
    </message>
    <message>
        <source>使用此特性来找出测试中失败的部分.</source>
        <translation>Use this feature to find the part of the test that fails.</translation>
    </message>
    <message>
        <source>校验结果</source>
        <translation>Check Results</translation>
    </message>
    <message>
        <source>测试显卡</source>
        <translation>Test the Graphics Card</translation>
    </message>
    <message>
        <source>没有可测试的显卡:</source>
        <translation>No graphics card to test:</translation>
    </message>
    <message>
        <source>自检</source>
        <translation>Self-Test</translation>
    </message>
    <message>
        <source>逐核测试</source>
        <translation>Per-Core Test</translation>
    </message>
    <message>
        <source>无法启动浏览器来显示手册。手册位于:
%1</source>
        <translation>No browser could be started to show the manual. The manual is at:
%1</translation>
    </message>
    <message>
        <source>内核日志中的机器检查(MCE):</source>
        <translation>Machine checks (MCE) in the kernel log:</translation>
    </message>
    <message>
        <source>查找计算错误的核心</source>
        <translation>Find the Core That Computes Wrong</translation>
    </message>
    <message>
        <source>这个窗口尚未包含在此版本中。</source>
        <translation>This window is not in this build yet.</translation>
    </message>
</context>
<context>
    <name>TPerCoreForm</name>
    <message>
        <source>逐核测试</source>
        <translation>Per-Core Test</translation>
    </message>
    <message>
        <source>每个物理核心一个 (例如 0-3,8)</source>
        <translation>one per physical core (e.g. 0-3,8)</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>每项时间:</source>
        <translation>Time per step:</translation>
    </message>
    <message>
        <source>轮数:</source>
        <translation>Rounds:</translation>
    </message>
    <message>
        <source>测试:</source>
        <translation>Tests:</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>没有选择测试</source>
        <translation>No test chosen</translation>
    </message>
    <message>
        <source>测试中...</source>
        <translation>Testing...</translation>
    </message>
    <message>
        <source>正在停止...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source> (已停止)</source>
        <translation> (stopped)</translation>
    </message>
    <message>
        <source>CPU %1 (离线)</source>
        <translation>CPU %1 (offline)</translation>
    </message>
    <message>
        <source>CPU %1 (性能核 %2)</source>
        <translation>CPU %1 (P-core %2)</translation>
    </message>
    <message>
        <source>CPU %1 (能效核 %2)</source>
        <translation>CPU %1 (E-core %2)</translation>
    </message>
    <message>
        <source>CPU %1 (核心 %2)</source>
        <translation>CPU %1 (core %2)</translation>
    </message>
    <message>
        <source>CPU 列表: &quot;%1&quot; 不是 CPU 编号或范围 (例如 0-3)</source>
        <translation>CPU list: &quot;%1&quot; is not a CPU number or range such as 0-3</translation>
    </message>
    <message>
        <source>CPU 列表: 范围 &quot;%1&quot; 是倒序的</source>
        <translation>CPU list: the range &quot;%1&quot; runs backwards</translation>
    </message>
    <message>
        <source>CPU 列表: CPU %1 列出了两次</source>
        <translation>CPU list: CPU %1 is listed twice</translation>
    </message>
    <message>
        <source>CPU 列表: 本机没有 CPU %1</source>
        <translation>CPU list: this machine has no CPU %1</translation>
    </message>
    <message>
        <source>CPU 列表: CPU %1 已离线</source>
        <translation>CPU list: CPU %1 is offline</translation>
    </message>
    <message>
        <source>每格: 通过次数/故障次数; %1 尚未运行; 红色: 有故障</source>
        <translation>Each cell: passes/faults; %1 not run yet; red: faulted</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>无法读取处理器的拓扑 (%1)</source>
        <translation>Cannot read the processor topology: %1</translation>
    </message>
    <message>
        <source>计划: %1 步, 共 %2</source>
        <translation>Plan: %1 steps, %2 in all</translation>
    </message>
    <message>
        <source>, 剩余 %1</source>
        <translation>, %1 left</translation>
    </message>
    <message>
        <source>可疑核心: %1</source>
        <translation>Suspect cores: %1</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
</context>
<context>
    <name>TSelfTestBox</name>
    <message>
        <source>空指针写入</source>
        <translation>Null write</translation>
    </message>
    <message>
        <source>整数除零</source>
        <translation>Division by zero</translation>
    </message>
    <message>
        <source>浮点无效</source>
        <translation>FP invalid</translation>
    </message>
    <message>
        <source>浮点溢出</source>
        <translation>FP overflow</translation>
    </message>
    <message>
        <source>栈溢出</source>
        <translation>Stack overflow</translation>
    </message>
    <message>
        <source>内存分配失败</source>
        <translation>Allocation failure</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>错误结果</source>
        <translation>Wrong result</translation>
    </message>
    <message>
        <source>报告时故障</source>
        <translation>Fault while reporting</translation>
    </message>
    <message>
        <source>线程停滞</source>
        <translation>Hung worker</translation>
    </message>
    <message>
        <source>向空指针写入 (访问违例)</source>
        <translation>A write through a null pointer (access violation)</translation>
    </message>
    <message>
        <source>整数除以零</source>
        <translation>An integer division by zero</translation>
    </message>
    <message>
        <source>浮点无效运算 (0/0)</source>
        <translation>An invalid floating-point operation (0/0)</translation>
    </message>
    <message>
        <source>浮点运算溢出</source>
        <translation>A floating-point overflow</translation>
    </message>
    <message>
        <source>无限递归导致栈溢出</source>
        <translation>A stack overflow by runaway recursion</translation>
    </message>
    <message>
        <source>进程中止 (SIGABRT)</source>
        <translation>An abort (SIGABRT)</translation>
    </message>
    <message>
        <source>结果校验发现错误结果</source>
        <translation>A wrong result, found by the result check</translation>
    </message>
    <message>
        <source>线程报告成绩时的访问违例</source>
        <translation>An access violation while a worker reports its score</translation>
    </message>
    <message>
        <source>线程不再前进也不报告</source>
        <translation>A worker that neither moves on nor reports</translation>
    </message>
    <message>
        <source>自检</source>
        <translation>Self-Test</translation>
    </message>
    <message>
        <source>每个注入的故障都被捕获了.</source>
        <translation>Every injected fault was caught.</translation>
    </message>
    <message>
        <source>有注入的故障没有被捕获!</source>
        <translation>Some injected faults were MISSED!</translation>
    </message>
    <message>
        <source>已捕获</source>
        <translation>caught</translation>
    </message>
    <message>
        <source>漏检</source>
        <translation>MISSED</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TSweepBox</name>
    <message>
        <source>CPU %1: %2 次中错 %3 次</source>
        <translation>CPU %1: wrong %3 of %2</translation>
    </message>
    <message>
        <source>这个核心计算错误</source>
        <translation>This core computes wrong</translation>
    </message>
    <message>
        <source>这个核心间歇出错</source>
        <translation>Intermittent on this core</translation>
    </message>
    <message>
        <source>不是这个核心 (内存通路或程序)</source>
        <translation>Not this core (memory path, or the program)</translation>
    </message>
    <message>
        <source>未在另一个 CPU 上确认</source>
        <translation>Not confirmed on another CPU</translation>
    </message>
    <message>
        <source>查找计算错误的核心</source>
        <translation>Find the Core That Computes Wrong</translation>
    </message>
    <message>
        <source>有错误结果! 每个都在出错的 CPU 和另一个 CPU 上各重放了三次.</source>
        <translation>Wrong results! Each was replayed three times on its CPU and on another.</translation>
    </message>
    <message>
        <source>没有错误结果: %1 个内核在 %2 个 CPU 上共运行了 %3 次.</source>
        <translation>No wrong result: %1 kernels ran %3 passes on %2 CPUs.</translation>
    </message>
    <message>
        <source>内核</source>
        <translation>Kernel</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>种子</source>
        <translation>Seed</translation>
    </message>
    <message>
        <source>不同的位</source>
        <translation>Bits that differ</translation>
    </message>
    <message>
        <source>出错的 CPU</source>
        <translation>Failing CPU</translation>
    </message>
    <message>
        <source>另一个 CPU</source>
        <translation>Other CPU</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Conclusion</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
