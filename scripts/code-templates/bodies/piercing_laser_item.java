package {{PACKAGE}};

import java.util.LinkedHashSet;
import java.util.Set;
import net.minecraft.core.BlockPos;
import net.minecraft.core.particles.DustParticleOptions;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.damagesource.DamageSource;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.AABB;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
«import org.joml.Vector3f;¦»

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static int beamColor() {
        try {
            return Integer.parseInt({{COLOR}}.trim().replace("#", ""), 16) & 0xFFFFFF;
        } catch (NumberFormatException notHex) {
            return 0xFF0000;
        }
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            int rgb = beamColor();
            DustParticleOptions dust = new DustParticleOptions(«new Vector3f((rgb >> 16 & 0xFF) / 255.0F, (rgb >> 8 & 0xFF) / 255.0F, (rgb & 0xFF) / 255.0F)¦rgb», 1.0F);
            Vec3 start = player.getEyePosition();
            Vec3 step = player.getLookAngle().scale(0.5);
            int length = {{BEAMLENGTH}};
            int pierce = {{PIERCECOUNT}};
            Set<LivingEntity> hit = new LinkedHashSet<>();
            Vec3 point = start;
            for (int i = 0; i < length * 2; i++) {
                point = point.add(step);
                BlockPos pos = BlockPos.containing(point);
                if (!serverLevel.getBlockState(pos).getCollisionShape(serverLevel, pos).isEmpty()) {
                    break;
                }
                serverLevel.sendParticles(dust, point.x, point.y, point.z, 1, 0.0, 0.0, 0.0, 0.0);
                if (hit.size() < pierce) {
                    for (LivingEntity living : serverLevel.getEntitiesOfClass(LivingEntity.class, new AABB(point, point).inflate(0.3), e -> e != player)) {
                        if (hit.size() < pierce) {
                            hit.add(living);
                        }
                    }
                }
            }
            DamageSource source = serverLevel.damageSources().indirectMagic(player, player);
            for (LivingEntity target : hit) {
                @hurt(target, serverLevel, source, (float) {{DAMAGE}});
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
