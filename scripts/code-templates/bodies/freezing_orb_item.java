package {{PACKAGE}};

import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.effect.MobEffectInstance;
import net.minecraft.world.effect.MobEffects;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.block.Blocks;
import net.minecraft.world.phys.EntityHitResult;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            Snowball projectile = @snowball(serverLevel, player);
            projectile.shootFromRotation(player, player.getXRot(), player.getYRot(), 0.0F, 1.5F, 1.0F);
            projectile.getPersistentData().putBoolean(MARK, true);
            serverLevel.addFreshEntity(projectile);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onImpact(ProjectileImpactEvent event) {
        Projectile projectile = event.getProjectile();
        if (!@getBoolean(projectile.getPersistentData(), MARK)) {
            return;
        }
        if (!(projectile.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (event.getRayTraceResult() instanceof EntityHitResult entityHit && entityHit.getEntity() instanceof LivingEntity target) {
            int duration = {{FREEZEDURATION}};
            target.addEffect(new MobEffectInstance(MobEffects.@SLOWNESS, duration, {{SLOWNESSLEVEL}} - 1));
            // Frozen ticks above the freezing threshold give the frost overlay and the shivering.
            target.setTicksFrozen(target.getTicksRequiredToFreeze() + duration);
            if ({{SPAWNICE}}) {
                BlockPos feet = target.blockPosition();
                for (BlockPos pos : BlockPos.betweenClosed(feet.offset(-1, 0, -1), feet.offset(1, 1, 1))) {
                    boolean inside = pos.getX() == feet.getX() && pos.getZ() == feet.getZ();
                    if (!inside && serverLevel.getBlockState(pos).isAir()) {
                        serverLevel.setBlock(pos, Blocks.ICE.defaultBlockState(), 3);
                    }
                }
            }
        }
        projectile.discard();
    }
}
